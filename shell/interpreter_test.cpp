#include "shell/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shell/text.h"
#include "tests/support/capture_log.h"
#include "util/ascii.h"

namespace korq {
namespace {

// The shell is declared last because it holds references to the members above it: they are built
// before it and destroyed after it. The operations capture this, so a fixture must stay where it
// was built and not be copied.
struct ShellFixture {
  Config cfg;
  QuerySettings query;
  ViewSettings view;
  StringWriter console;
  OutputSink sink{console, false, "/nonexistent-korq/korq.output"};
  testing::CaptureLog log;
  SuggestionStore suggestions;
  // Its folder is not meant to exist, so a save at exit fails; the failure goes to the captured
  // log and leaves the console text alone. The bound of 100 is far above what a test enters, so
  // nothing is cut.
  History history{"/nonexistent-korq/korq_history", 100, log.logger};
  std::vector<std::string> calls;  // what the shell asked of other layers
  // Read at the time of each call, so a test can change the outcome between two lines.
  bool queriesSucceed = true;
  Shell shell{cfg, query, view, sink, log.logger, suggestions, history, ops()};

  // Selects a workspace with a known name, which makes the normal prompt "korq-prod > ".
  ShellFixture() {
    cfg.workspaces[0].desc = "prod";
    cfg.selectWorkspace(0);
  }
  // Sets every operation but edit, which stays null as it is without an interactive prompt.
  ShellOps ops() {
    ShellOps o;
    o.query = [this](const std::string& q) {
      calls.push_back("query:" + q);
      return queriesSucceed;
    };
    o.info = [this] { calls.push_back("info"); };
    o.version = [this] { calls.push_back("version"); };
    o.showWorkspace = [this] { calls.push_back("show_workspace"); };
    o.switchWorkspace = [this](std::string_view n) { calls.push_back("switch:" + std::string(n)); };
    o.exit = [this](int status) { calls.push_back("exit:" + std::to_string(status)); };
    o.watch = [this](const watch::WatchPlan& plan, const std::string& q) {
      // Puts the whole plan into one string: "2.5x3" is noted as "2500ms x3", and a watch without
      // a count as "x0".
      calls.push_back("watch:" + std::to_string(plan.interval.count()) + "ms x" +
                      std::to_string(plan.count) + ":" + q);
      return queriesSucceed;
    };
    return o;
  }
  std::string out() {
    sink.flush();
    std::string s = std::move(console.text);
    // A moved-from string has no promised content, so it is cleared; each call of out() then
    // returns only the text written since the one before.
    console.text.clear();
    return s;
  }
};

// Every shell command is offered by completion and has its row in "help" ("q" shares the row
// of "exit" and is not offered: it would come up for every word starting with q).
TEST(Shell, EveryCommandIsCompletedAndListed) {
  SuggestionStore store;
  const std::string help = Shell::helpText();
  for (std::string_view upper : Shell::commandNames()) {
    if (upper == "Q") continue;
    const std::string name = ascii::lowered(upper);
    bool offered = false;  // in the letter case of the suggestion table
    // All but its last letter: a word that is already one whole entry gets no menu.
    for (const SuggestionView& m : store.complete(name.substr(0, name.size() - 1)).entries)
      offered |= upperForCommand(m.text) == upper;
    EXPECT_TRUE(offered) << name;
    // The line feed and indent in front and the blank or comma behind pin down the whole name;
    // otherwise "use" would also be found in the row of "use_metric".
    EXPECT_NE(help.find("\n  " + name + (name == "exit" ? ", q " : " ")), std::string::npos)
        << name;
  }
}

TEST(Shell, EveryCommandInAnyCase) {
  struct Case {
    std::string line;
    std::function<bool(ShellFixture&)> check;
  } cases[] = {
      {"use_metric", [](auto& f) { return f.query.queryPrefix == "M::"; }},
      {"Use_Object", [](auto& f) { return f.query.queryPrefix == "O::"; }},
      {"USE_EVENT", [](auto& f) { return f.query.queryPrefix == "E::"; }},
      {"use_logging", [](auto& f) { return f.query.queryPrefix == "L::"; }},
      {"use_tracing", [](auto& f) { return f.query.queryPrefix == "T::"; }},
      {"use_rum", [](auto& f) { return f.query.queryPrefix == "R::"; }},
      {"use_security", [](auto& f) { return f.query.queryPrefix == "S::"; }},
      {"  json   extra words ", [](auto& f) { return f.view.outputMode == OutputMode::json; }},
      {"PLAY", [](auto& f) { return f.view.outputMode == OutputMode::play; }},
      {"table", [](auto& f) { return f.view.outputMode == OutputMode::table; }},
      {"Csv", [](auto& f) { return f.view.outputMode == OutputMode::csv; }},
      {"TSV", [](auto& f) { return f.view.outputMode == OutputMode::tsv; }},
      {"ndjson", [](auto& f) { return f.view.outputMode == OutputMode::ndjson; }},
      {"Pager_Off", [](auto& f) { return !f.view.pager; }},
      {"disable_nil", [](auto& f) { return f.view.disableNil; }},
      {"echo_explain", [](auto& f) { return f.query.echoExplain; }},
      {"speed_play_0.1x", [](auto& f) { return f.view.playSpeed == 0.1; }},
      {"Speed_Play_0.5X", [](auto& f) { return f.view.playSpeed == 0.5; }},
      {"speed_play_2x", [](auto& f) { return f.view.playSpeed == 2.0; }},
      {"speed_play_4x", [](auto& f) { return f.view.playSpeed == 4.0; }},
      {"speed_play_8x", [](auto& f) { return f.view.playSpeed == 8.0; }},
      {"disable_multiple_field", [](auto& f) { return f.cfg.apiOptions.disableMultipleField; }},
      {"info", [](auto& f) { return f.calls == std::vector<std::string>{"info"}; }},
      {"version anything", [](auto& f) { return f.calls == std::vector<std::string>{"version"}; }},
      {"show_workspace",
       [](auto& f) { return f.calls == std::vector<std::string>{"show_workspace"}; }},
      {"switch_workspace Prod",
       [](auto& f) { return f.calls == std::vector<std::string>{"switch:Prod"}; }},
      {"uſe_metric", [](auto& f) { return f.query.queryPrefix == "M::"; }},  // long s
  };
  // A fresh shell for each row, so the effect can only come from that line. The empty output also
  // shows that these commands work silently.
  for (const auto& c : cases) {
    ShellFixture f;
    f.shell.run(c.line);
    EXPECT_TRUE(c.check(f)) << c.line;
    EXPECT_EQ(f.out(), "") << c.line;
  }
  // Commands that go back to a starting value, such as "use" or "enable_nil", prove nothing on a
  // fresh shell, so here each follows a command that moved the setting away from it.
  ShellFixture f;
  for (const char* line : {"use_metric", "use", "json", "pretty", "disable_nil", "enable_nil",
                           "echo_explain", "echo_explain_off", "speed_play_8x", "speed_play_1x",
                           "disable_multiple_field", "enable_multiple_field", "pager_off",
                           "pager_on"}) {
    f.shell.run(line);
  }
  EXPECT_EQ(f.query.queryPrefix, "");
  EXPECT_EQ(f.view.outputMode, OutputMode::pretty);
  EXPECT_FALSE(f.view.disableNil);
  EXPECT_FALSE(f.query.echoExplain);
  EXPECT_EQ(f.view.playSpeed, 1.0);
  EXPECT_FALSE(f.cfg.apiOptions.disableMultipleField);
  EXPECT_TRUE(f.view.pager);
  // Had one of these words missed the table, it would have been sent as a query and be noted here.
  EXPECT_TRUE(f.calls.empty());
}

TEST(Shell, NearMissesAreQueries) {
  // The first word has to match a name in full: "USE_METRICS" is one letter too long, "show" and
  // "pager" are only beginnings. They are sent in the letter case in which they were typed.
  for (const char* line : {"QUIT", "speed_play_3x", "USE_METRICS", "jsonx", "show", "pager"}) {
    ShellFixture f;
    f.shell.run(line);
    EXPECT_EQ(f.calls, std::vector<std::string>{std::string("query:") + line});
  }
}

TEST(Shell, ExitAndQ) {
  for (const char* line : {"q", "Q", "exit", "EXIT now"}) {
    ShellFixture f;
    // Leaves a query half entered, to show that leaving the shell neither completes nor sends it.
    f.shell.run("cpu \\");
    f.shell.run(line);
    EXPECT_EQ(f.out(), "Bye!\n");
    EXPECT_EQ(f.calls, std::vector<std::string>{"exit:0"}) << "the pending query is not sent";
  }
}

TEST(Shell, MultiLineQueries) {
  ShellFixture f;
  f.shell.run("M::cpu  \"a b\" \\");
  EXPECT_EQ(f.shell.livePrompt(), "> ");
  // Runs at once although a query is being continued, which is why "info" comes before the query
  // in the calls below.
  f.shell.run("info");
  // A blank line is dropped before it is recorded: it neither ends the query nor appears in the
  // history.
  f.shell.run("   ");
  // Gives an empty piece, seen as the two line feeds in a row in the query sent.
  f.shell.run("\\");
  // The line typed ends in two backslashes; one is taken as the continuation mark and the other
  // stays in the query.
  f.shell.run("limit 1 \\\\");
  f.shell.run("\tby host\t");
  EXPECT_EQ(f.calls,
            (std::vector<std::string>{"info", "query:M::cpu \"a b\" \n\nlimit 1 \\\nby host"}));
  EXPECT_EQ(f.shell.livePrompt(), "korq-prod > ");
  EXPECT_TRUE(f.shell.pendingLines().empty());
  // The history holds the lines as normalised, one entry per line and with their backslashes, not
  // the joined query.
  EXPECT_EQ(f.history.historyLines(), (std::vector<std::string>{"M::cpu \"a b\" \\", "info", "\\",
                                                                "limit 1 \\\\", "by host"}));
}

TEST(Shell, SwitchWorkspaceWordCountAndFileOutput) {
  ShellFixture f;
  // No name, then two names: both are refused, and the switch operation is not called for either.
  f.shell.run("switch_workspace");
  f.shell.run("SWITCH_WORKSPACE a b");
  EXPECT_EQ(f.out(),
            "\x1b[31mInvalid workspace name\n\x1b[0m\x1b[31mInvalid workspace name\n\x1b[0m");
  EXPECT_TRUE(f.calls.empty());

  f.shell.run("file_output");
  EXPECT_TRUE(f.sink.copyOn());
  f.shell.run("file_output_off");
  EXPECT_FALSE(f.sink.copyOn());
}

// "edit" asks the prompt for the editor; without a prompt (a script, -run) it says so in red.
TEST(Shell, EditNeedsThePrompt) {
  ShellFixture f;
  f.shell.run("edit");
  // Reads the console directly instead of through out(), so the text has to arrive without a
  // flush.
  EXPECT_EQ(f.console.text, "\x1b[31medit works only at the interactive prompt\n\x1b[0m");
  // The shell has its own copy of the operations, so a later change has to go through the setter.
  f.shell.setEditOp([&f] { f.calls.push_back("edit"); });
  f.shell.run("Edit");
  EXPECT_EQ(f.calls, (std::vector<std::string>{"edit"}));
}

TEST(Shell, ClearResetsLearnedNames) {
  ShellFixture f;
  f.suggestions.learnName("version");
  f.shell.run("CLEAR");
  EXPECT_TRUE(f.suggestions.complete("versi").entries.empty());
}

// White space inside quoted text is the query's own: kept exactly, while everything else is
// normalised.
TEST(Shell, QuotedTextKeepsItsWhiteSpace) {
  struct Case {
    std::string line, sent;
  };
  // A quote that is never closed runs to the end of the line, so even the blanks at the end stay.
  // The pair '' closes at once, so the blanks after it are still collapsed. The wide space U+3000
  // counts as white space outside quotes.
  const Case cases[] = {
      {"L::nginx  filter message = \"GET  /x\"", "L::nginx filter message = \"GET  /x\""},
      {"a  'b \t c'   d", "a 'b \t c' d"},
      {"a  `b  c`\t d", "a `b  c` d"},
      {"a \"b \\\"  c\"  d", "a \"b \\\"  c\" d"},            // an escaped quote does not end it
      {"a \"it's  x\"  'y  \"z'", "a \"it's  x\" 'y  \"z'"},  // nor does the other quote
      {"  a   \"open  to the end  ", "a \"open  to the end  "},
      {"a\u3000\u3000b  ''  c", "a b '' c"},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    f.shell.run(c.line);
    EXPECT_EQ(f.calls, std::vector<std::string>{"query:" + c.sent}) << c.line;
    // The history gets the same text as the query operation, so an entry entered again sends the
    // same query.
    EXPECT_EQ(f.history.historyLines(), std::vector<std::string>{c.sent}) << c.line;
  }
}

// run() reports a failed query (for the exit status of -run); commands and pending lines succeed.
TEST(Shell, RunReportsAFailedQuery) {
  ShellFixture f;
  f.queriesSucceed = false;
  // Succeeds while queries are set to fail, because a command does not reach the query operation.
  EXPECT_TRUE(f.shell.run("json"));
  EXPECT_TRUE(f.shell.run("cpu \\"));
  // Completes "cpu \nlimit 1", the first text actually sent, so this is the line that reports the
  // failure.
  EXPECT_FALSE(f.shell.run("limit 1"));
  f.queriesSucceed = true;
  EXPECT_TRUE(f.shell.run("cpu"));
}

TEST(Shell, DropPendingGivesUpTheQueryBeingContinued) {
  ShellFixture f;
  f.shell.run("cpu \\");
  EXPECT_EQ(f.shell.livePrompt(), "> ");
  // Without this, "mem" would be joined to the line before it and sent as "cpu \nmem".
  f.shell.dropPending();
  EXPECT_EQ(f.shell.livePrompt(), "korq-prod > ");
  f.shell.run("mem");
  EXPECT_EQ(f.calls, std::vector<std::string>{"query:mem"});
}

// "help" in any letter case lists every command once with its completion description; it is
// not a query.
TEST(Shell, HelpListsTheCommands) {
  ShellFixture f;
  f.shell.run("HeLp");
  // Kept in a variable because out() empties the console, and the checks below need the text
  // several times.
  std::string out = f.out();
  EXPECT_TRUE(f.calls.empty());
  EXPECT_EQ(out, Shell::helpText());
  // rfind() with position 0 can match only at the start, so this checks that the text begins with
  // the heading.
  EXPECT_EQ(out.rfind("Shell commands, in any letter case (any other line is a query):\n", 0), 0u);
  for (const char* row : {"\n  pretty                  pretty output\n",
                          "\n  info                    show token/workspace info\n",
                          "\n  speed_play_0.1x         set play speed 0.1X\n",
                          "\n  exit, q                 exit korqcli\n",
                          "\n  help                    list shell commands\n"}) {
    EXPECT_NE(out.find(row), std::string::npos) << row << out;
  }
  // Every command has its row; "q" shares the row of "exit".
  std::size_t rows = 0;
  for (char c : out) rows += c == '\n';
  // One heading, one row for each command but "q", and the closing line about the backslash: with
  // the 42 names in the table, 1 + 41 + 1 = 43 line feeds.
  EXPECT_EQ(rows, 1 + (Shell::commandNames().size() - 1) + 1);
  f.shell.run("help me");
  EXPECT_EQ(f.out(), Shell::helpText());
  EXPECT_EQ(f.history.historyLines(), (std::vector<std::string>{"HeLp", "help me"}));
}

}  // namespace
}  // namespace korq

namespace korq {
namespace {

// watch takes its query, or the last query sent; its outcome is the line's; bad words are
// refused in red without a run.
TEST(Shell, WatchRunsTheGivenOrTheLastQuery) {
  // The lines of a row run in order on one shell. The calls and the console text cover all of
  // them, while lastOk is the result of the last line alone.
  struct Case {
    std::vector<std::string> lines;
    bool succeed;
    std::vector<std::string> calls;
    bool lastOk;
    std::string out;
  } cases[] = {
      {{"WATCH 2.5x3  M::cpu   by host"}, true, {"watch:2500ms x3:M::cpu by host"}, true, ""},
      {{"M::mem", "watch 1"}, true, {"query:M::mem", "watch:1000ms x0:M::mem"}, true, ""},
      {{"watch 5 M::a", "watch 2"},
       true,
       {"watch:5000ms x0:M::a", "watch:2000ms x0:M::a"},
       true,
       ""},
      {{"watch 5 M::cpu"}, false, {"watch:5000ms x0:M::cpu"}, false, ""},
      {{"watch 5"},
       true,
       {},
       false,
       "\x1b[31mwatch: no query sent yet to watch again; give one (watch 5 M::cpu)\n\x1b[0m"},
      {{"watch 0.1 M::cpu"},
       true,
       {},
       false,
       "\x1b[31mwatch: the interval must be at least 0.5 seconds\n\x1b[0m"},
  };
  for (const Case& c : cases) {
    ShellFixture f;
    // The watch operation returns this flag too, so false stands for a watch whose last run
    // failed, and run() has to pass it on.
    f.queriesSucceed = c.succeed;
    bool ok = true;
    // Overwritten by each line, so that only the last result is left to compare.
    for (const auto& line : c.lines) ok = f.shell.run(line);
    // For the refused rows this list is empty, which shows that the message was printed instead of
    // a run and not after one.
    EXPECT_EQ(f.calls, c.calls) << c.lines.back();
    EXPECT_EQ(ok, c.lastOk) << c.lines.back();
    EXPECT_EQ(f.out(), c.out) << c.lines.back();
  }
}

}  // namespace
}  // namespace korq
