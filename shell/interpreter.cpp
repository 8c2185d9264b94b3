/*
 * Turns each entered line into either a command or a piece of a query. run() normalises the line,
 * records it in the history and looks its first word up in a static table; a line that matches
 * nothing is collected in pending_ until one comes without a trailing backslash, and then the
 * joined text goes to the query operation. Command handlers change the settings objects directly
 * or call an operation from ShellOps. They return nothing, so a handler that fails says so through
 * commandOk_, which run() hands back. The settings, sink and history are held by reference and
 * must outlive the Shell.
 */
#include "shell/interpreter.h"

#include <algorithm>

#include "shell/text.h"
#include "util/ascii.h"

namespace korq {

// The name must be in upper case, since run() compares it with the upper-cased first word, and
// must view text that lives as long as the table, such as a literal.
struct Shell::Command {
  std::string_view name;
  // line: the normalised line, for the command that reads the words after the first.
  std::function<void(Shell&, const std::string& line)> run;
};

Shell::Shell(Config& cfg, QuerySettings& query, ViewSettings& view, OutputSink& sink,
             const log::Logger& log, SuggestionStore& suggestions, History& history, ShellOps ops)
    : cfg_(cfg),
      query_(query),
      view_(view),
      sink_(sink),
      log_(log),
      suggestions_(suggestions),
      history_(history),
      ops_(std::move(ops)) {}

// The table is built on the first call and shared by every Shell, so a handler must not capture
// one; it gets the Shell it works on as its argument.
const std::vector<Shell::Command>& Shell::commands() {
  using L = const std::string&;
  auto prefix = [](const char* p) { return [p](Shell& s, L) { s.query_.queryPrefix = p; }; };
  auto mode = [](OutputMode m) { return [m](Shell& s, L) { s.view_.outputMode = m; }; };
  auto speed = [](double v) { return [v](Shell& s, L) { s.view_.playSpeed = v; }; };
  // The history is saved before the exit operation is called, because that call may end the
  // process and not come back.
  auto leave = [](Shell& s, L) {
    s.sink_.output("Bye!\n");
    s.history_.updateHistoryOnExit();
    if (s.ops_.exit) s.ops_.exit(0);
  };
  static const std::vector<Command> table = {
      {"HELP", [](Shell& s, L) { s.sink_.output("%s", helpText()); }},
      {"EDIT",
       [](Shell& s, L) {
         if (s.ops_.edit) {
           s.ops_.edit();
         } else {
           s.sink_.outputColor("edit works only at the interactive prompt\n", ansi::kRed);
         }
       }},
      {"Q", leave},
      {"EXIT", leave},
      {"USE", prefix("")},
      {"USE_METRIC", prefix("M::")},
      {"USE_OBJECT", prefix("O::")},
      {"USE_EVENT", prefix("E::")},
      {"USE_LOGGING", prefix("L::")},
      {"USE_TRACING", prefix("T::")},
      {"USE_RUM", prefix("R::")},
      {"USE_SECURITY", prefix("S::")},
      {"PRETTY", mode(OutputMode::pretty)},
      {"JSON", mode(OutputMode::json)},
      {"PLAY", mode(OutputMode::play)},
      {"TABLE", mode(OutputMode::table)},
      {"CSV", mode(OutputMode::csv)},
      {"TSV", mode(OutputMode::tsv)},
      {"NDJSON", mode(OutputMode::ndjson)},
      {"PAGER_ON", [](Shell& s, L) { s.view_.pager = true; }},
      {"PAGER_OFF", [](Shell& s, L) { s.view_.pager = false; }},
      {"DISABLE_NIL", [](Shell& s, L) { s.view_.disableNil = true; }},
      {"ENABLE_NIL", [](Shell& s, L) { s.view_.disableNil = false; }},
      {"ECHO_EXPLAIN", [](Shell& s, L) { s.query_.echoExplain = true; }},
      {"ECHO_EXPLAIN_OFF", [](Shell& s, L) { s.query_.echoExplain = false; }},
      {"FILE_OUTPUT", [](Shell& s, L) { s.sink_.fileOutputOn(); }},
      {"FILE_OUTPUT_OFF", [](Shell& s, L) { s.sink_.fileOutputOff(); }},
      {"FILE_OUTPUT_TRUNCATE", [](Shell& s, L) { s.sink_.truncate(); }},
      {"SPEED_PLAY_0.1X", speed(0.1)},
      {"SPEED_PLAY_0.5X", speed(0.5)},
      {"SPEED_PLAY_1X", speed(1.0)},
      {"SPEED_PLAY_2X", speed(2.0)},
      {"SPEED_PLAY_4X", speed(4.0)},
      {"SPEED_PLAY_8X", speed(8.0)},
      {"ENABLE_MULTIPLE_FIELD",
       [](Shell& s, L) { s.cfg_.apiOptions.disableMultipleField = false; }},
      {"DISABLE_MULTIPLE_FIELD",
       [](Shell& s, L) { s.cfg_.apiOptions.disableMultipleField = true; }},
      {"CLEAR", [](Shell& s, L) { s.suggestions_.resetSuggestions(); }},
      {"INFO",
       [](Shell& s, L) {
         if (s.ops_.info) s.ops_.info();
       }},
      {"VERSION",
       [](Shell& s, L) {
         if (s.ops_.version) s.ops_.version();
       }},
      {"SHOW_WORKSPACE",
       [](Shell& s, L) {
         if (s.ops_.showWorkspace) s.ops_.showWorkspace();
       }},
      {"WATCH",
       [](Shell& s, L line) {
         const std::size_t space = line.find(' ');
         auto plan = watch::parseWatch(space == std::string::npos
                                           ? std::string_view()
                                           : std::string_view(line).substr(space + 1));
         if (!plan) {
           s.sink_.outputColor("%s\n", ansi::kRed, plan.error());
           s.commandOk_ = false;
           return;
         }
         if (plan->query.empty()) {
           if (s.lastQuery_.empty()) {
             s.sink_.outputColor("%s\n", ansi::kRed,
                                 "watch: no query sent yet to watch again; give one (watch 5 "
                                 "M::cpu)");
             s.commandOk_ = false;
             return;
           }
           plan->query = s.lastQuery_;
         }
         // Remembered before the run, so a query given only to a watch, even one that fails, is
         // what the next "watch 2" repeats.
         s.lastQuery_ = plan->query;
         if (s.ops_.watch) s.commandOk_ = s.ops_.watch(*plan, plan->query);
       }},
      {"SWITCH_WORKSPACE",
       [](Shell& s, L line) {
         // Words are parted by single spaces after normalising, so exactly one space means exactly
         // one name: "switch_workspace" has none and "switch_workspace a b" has two, and both are
         // refused.
         std::size_t first = line.find(' ');
         std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
         if (first == std::string::npos || second != std::string::npos) {
           s.sink_.outputColor("Invalid workspace name\n", ansi::kRed);
           return;
         }
         if (s.ops_.switchWorkspace)
           s.ops_.switchWorkspace(std::string_view(line).substr(first + 1));
       }},
  };
  return table;
}

std::vector<std::string_view> Shell::commandNames() {
  std::vector<std::string_view> names;
  for (const auto& c : commands()) names.push_back(c.name);
  return names;
}

std::string Shell::helpText() {
  // The rows of the suggestion table that name a command, so the two never disagree; "q" has
  // no row of its own and goes with "exit".
  std::vector<std::pair<std::string, std::string_view>> rows;
  std::size_t width = 0;
  const auto names = commandNames();
  for (const Suggestion& s : staticSuggestions()) {
    std::string upper = upperForCommand(s.text);
    if (std::find(names.begin(), names.end(), upper) == names.end()) continue;
    std::string name = ascii::lowered(s.text);
    // Added before the width is measured, so that the longer "exit, q" counts towards the column.
    if (upper == "EXIT") name += ", q";
    width = std::max(width, name.size());
    rows.emplace_back(std::move(name), s.desc);
  }
  std::string out = "Shell commands, in any letter case (any other line is a query):\n";
  for (const auto& [name, desc] : rows) {
    // Pads to the longest name plus two: with "disable_multiple_field" (22 letters) as the
    // longest, "info" is followed by 22 - 4 + 2 = 20 spaces.
    out += "  " + name + std::string(width - name.size() + 2, ' ') + std::string(desc) + "\n";
  }
  out += "End a line with \\ to continue the query on the next line.\n";
  return out;
}

bool Shell::run(std::string_view raw) {
  const std::string line = normalizeLine(raw);
  if (line.empty()) return true;
  // Recorded before it is run, so an "exit" line is already in the list when its own handler saves
  // the history.
  history_.addHistory({line});

  const std::string word = upperForCommand(line.substr(0, line.find(' ')));
  // Commands are looked up before the line is taken as query text, so one entered in the middle of
  // a continued query runs at once and leaves pending_ as it was.
  for (const auto& c : commands()) {
    if (c.name == word) {
      // An earlier watch may have left this false, and most handlers never set it.
      commandOk_ = true;
      c.run(*this, line);
      return commandOk_;
    }
  }

  if (line.back() == '\\') {
    // Only one backslash comes off: a line ending in two continues the query and keeps the other
    // as text. A lone backslash adds an empty line.
    pending_.push_back(line.substr(0, line.size() - 1));
    return true;
  }
  pending_.push_back(line);
  std::string query;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (i) query += '\n';
    query += pending_[i];
  }
  // pending_ is emptied and the query remembered before it is sent, so a failed query does not run
  // into the next line and can still be watched.
  pending_.clear();
  lastQuery_ = query;
  return !ops_.query || ops_.query(query);
}

std::string Shell::livePrompt() const {
  if (!pending_.empty()) return "> ";
  const Workspace* ws = cfg_.curWS();
  return "korq-" + (ws ? ws->desc : std::string()) + " > ";
}

}  // namespace korq
