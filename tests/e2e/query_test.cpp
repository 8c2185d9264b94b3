// The built korq against the loopback demo service: start-up checks and queries from a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "build_info.h"
#include "tests/e2e/session.h"
#include "tests/support/slowdown.h"
#include "tools/demo_data.h"
#include "tools/demo_service.h"
#include "tools/test_service.h"

namespace korq::testing {
namespace {

using namespace std::chrono_literals;

TEST(Query, SourceFileInThePrettyView) {
  Session s;
  s.config(demo::token);
  auto r = s.source("show_measurement()");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // rfind from position 0 can match only there, so the banner has to be the very first output, not
  // just somewhere in it.
  EXPECT_EQ(r.out.rfind("\n       Version: ", 0), 0u) << r.out;
  EXPECT_EQ(afterBanner(r.out),
            "measurements\n-------------------\ncpu\nmem\ndisk\n---------\n3 rows, cost 1ms\n");
}

// Every start asks the release server once; a version there other than this build's is
// announced between the banner and the rest.
TEST(Query, AnotherReleaseIsAnnouncedAfterTheBanner) {
  Session s;
  s.config(demo::token);
  tools::DemoOptions newer;
  newer.manifestVersion = "v9.9.9";
  s.release.setFallback(tools::DemoService(newer));
  // use_metric prints nothing of its own, so all that follows the banner can be compared with the
  // announcement.
  auto r = s.run({"-run", "use_metric"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(afterBanner(r.out), "New version: v9.9.9 (release at " + std::string(build::buildTime) +
                                    ")\n\nDownloading:\n\n\twget " + s.release.baseURL() +
                                    "/korqcli/linux/korq -O korq\n\n");
  auto asked = s.release.requests();
  // ASSERT stops the test here on an empty list, before asked[0] is read.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method + " " + asked[0].target, "GET /korqcli/version");
}

TEST(Query, SourceIsSentWholeAndServiceErrorsPrint) {
  Session s;
  s.config(demo::token);
  // The line break, the indent and the last newline must all survive: a file is one query, unlike
  // lines from a pipe, where a continuation line loses its indent.
  auto r = s.source("M::cpu\n  where <x>\n");
  EXPECT_EQ(r.status, 1);  // the query failed
  EXPECT_EQ(afterBanner(r.out), "[kodo.parse_error] unknown query: M::cpu\n  where <x>\n");
  auto reqs = s.svc.requests();
  ASSERT_EQ(reqs.size(), 2u);  // the token check, then the query
  EXPECT_EQ(reqs[1].target, "/v1/query");
  EXPECT_EQ(
      reqs[1].body,
      R"({"workspace_uuid":"wksp_demo","echo_explain":false,"queries":[{"MaxDuration":"168h",)"
      R"("MaxPoint":1000,"Query":"M::cpu\n  where \u003cx\u003e\n","DisableMultipleField":false}]})");
}

TEST(Query, NoTokenInOutputOrLog) {
  Session s;
  s.config(demo::token, "log_level = \"debug\"\n");
  auto r = s.source("M::mem");
  EXPECT_EQ(r.status, 0);
  std::string log = s.logText();
  // These two checks show that the debug log was written and covers the workspace. Without them
  // the search for the token below would also pass on an empty log.
  EXPECT_NE(log.find("\tDEBUG\tkorqcli\t"), std::string::npos) << log;
  EXPECT_NE(log.find("wksp_demo"), std::string::npos);
  for (const std::string& text : {r.out, r.err, log}) {
    EXPECT_EQ(text.find(demo::token), std::string::npos);
  }
  for (const auto& req : s.svc.requests()) {
    EXPECT_FALSE(req.hasHeader("Content-Type")) << req.path;
    EXPECT_FALSE(req.hasHeader("Authorization")) << req.path;
  }
}

TEST(Query, StartupTokenCheckFailures) {
  Session s;
  const std::string token = "tkn_wrong_0123456789";
  s.config(token);
  // The source file does not exist, and still the result is the token error with status 255: the
  // token check comes before the file is looked at. With a good token a missing file ends with
  // status 1.
  auto r = s.run({"-source", "missing.krql"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out,
            "invalid token\ncheck token failed:\ninvalid token or namespace on demo: wksp_demo <> "
            "tkn_*******\n");
  // The message keeps only the prefix tkn_ and puts stars for the rest; this looks for the full
  // token in the whole output, not just in that message.
  EXPECT_EQ(r.out.find(token), std::string::npos);
  ASSERT_EQ(s.svc.requestCount(), 1u);
  EXPECT_EQ(s.svc.requests()[0].path, "/v1/check/clitoken");

  // A bad time limit stops start-up before the token is sent anywhere.
  struct Bad {
    std::string timeout, outHas;
  } bad[] = {
      {"30", "time: missing unit in duration \"30\""},
      {"-5s", "timeout \"-5s\" is negative: a time limit is 0 (none) or more"},
  };
  for (const auto& b : bad) {
    // One session serves all the cases, so the count starts again at zero for each; the token
    // check from the run above would otherwise be counted here.
    s.svc.clearRequests();
    s.config(demo::token, "timeout = \"" + b.timeout + "\"\n");
    r = s.run({});
    EXPECT_EQ(r.status, 1) << b.timeout;
    EXPECT_NE(r.out.find("\tFATAL\tkorqcli\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(b.outHas), std::string::npos) << r.out;
    EXPECT_EQ(s.svc.requestCount(), 0u) << b.timeout;
  }

  // A configuration that does not decode stops before any request.
  s.svc.clearRequests();
  // Written directly, because the fault is in the file's syntax: the table header lacks its
  // closing brackets.
  writeFile(s.home.path() + "/.korq/korq.toml", "timeout = \"30s\"\n[[workspace\n");
  r = s.run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(s.svc.requestCount(), 0u);
}

// A token check that never answers ends within the configured time limit, not the
// query transport's own 30 seconds.
TEST(Query, StartupTokenCheckKeepsTheConfiguredTimeLimit) {
  Session s;
  s.config(demo::token, "timeout = \"1s\"\n");
  tools::Reply hang(200, "{}");
  // The reply is held back for 60 s, far beyond the limit of 1 s, so the run ends because korq
  // gives up.
  hang.delay = std::chrono::milliseconds(60000);
  s.svc.script("POST", "/v1/check/clitoken", hang);
  auto r = s.run({"-run", "json"});
  EXPECT_EQ(r.status, 255);
  // The expected text stops before the measured time, which differs from run to run.
  EXPECT_NE(r.out.find("\ncheck token failed:\nPost \"http://" + s.svc.baseHost() +
                       "/v1/check/clitoken\": Operation timed out after "),
            std::string::npos)
      << r.out;
}

// Hostile replies: a gzip bomb and a page of escape sequences at the token check, escape
// sequences in every part of a query result. Nothing reaches the terminal raw, nothing
// grows without bound.
TEST(Query, HostileRepliesAreBoundedAndShownEscaped) {
  Session s;
  s.config(demo::token);
  tools::Reply bomb(401, "");
  // 64 << 20 is 64 MiB, 64 times the limit of 1 MiB named in the error.
  bomb.sharedBody = std::make_shared<const std::string>(tools::gzipBomb(std::size_t(64) << 20));
  // Without this header the compressed bytes would count as the body itself and nothing would be
  // unpacked.
  bomb.headers = {{"Content-Encoding", "gzip"}};
  s.svc.script("POST", "/v1/check/clitoken", bomb);
  auto r = s.run({});
  EXPECT_EQ(r.status, 255);
  const std::string tooLarge = "Post \"http://" + s.svc.baseHost() +
                               "/v1/check/clitoken\": HTTP 401 Unauthorized: reply body larger "
                               "than the limit of 1 MiB\n";
  // The same error is expected twice, once by itself and once under "check token failed:".
  EXPECT_NE(r.out.find("\n" + tooLarge + "check token failed:\n" + tooLarge), std::string::npos)
      << r.out;

  Session t;
  t.config(demo::token);
  // The page sets the window title, clears the screen and returns the carriage in its first 21
  // bytes; with the filler it is 60021 bytes long.
  const std::string page = "<html>\x1b]0;owned\x07\x1b[2J\r" + std::string(60000, 'p');
  t.svc.script("POST", "/v1/check/clitoken", tools::Reply(500, page));
  r = t.run({});
  EXPECT_EQ(r.status, 255);
  // Finding the escaped form below would not rule out a raw copy elsewhere, so the whole output is
  // searched for the ESC byte.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << "raw ESC reached the output";
  EXPECT_NE(
      r.out.find("json parse failed: HTTP 500 Internal Server Error: invalid character '<' "
                 "looking for beginning of value at offset 0: <html>\\x1b]0;owned\\a\\x1b[2J\\r"),
      std::string::npos)
      << r.out.substr(0, 300);
  // The first 4096 bytes of the page are shown, so the note has to say 60021 - 4096 = 55925.
  EXPECT_NE(r.out.find("... (" + std::to_string(page.size() - 4096) + " more bytes not shown)\n"),
            std::string::npos);
  // One excerpt of 4096 bytes and the text around it fit in this; a second excerpt would not.
  EXPECT_LT(r.out.size(), 5000u);

  Session u;
  u.config(demo::token);
  u.svc.script(
      "POST", "/v1/query",
      tools::Reply(
          200, R"({"content":[{"series":[)"
               R"({"name":"one\u001b[2J","columns":["c\u0007"],"values":[["v\u001b]0;t\u0007"]]},)"
               R"({"name":"n\r","tags":{"h\u001b":"w\u009b1"},"columns":["time","x\n"],)"
               R"("values":[[0,"a\u001b[31mred"],[1000,{"k\u001b":["\u0000"]}]]}],)"
               R"("cost":"1ms\u001b[8m"}]})"));
  writeFile(u.work.file("q.krql"), "M::x");
  r = u.run({"-source", "q.krql"});
  EXPECT_EQ(r.status, 0);
  // Row numbers run on across the series: the first has one row, so the second starts at 2 and the
  // total is 3. The times 0 and 1000 are milliseconds, which gives 00:00:00 and 00:00:01.
  EXPECT_EQ(afterBanner(r.out),
            "one\\x1b[2J\n-------------------\nv\\x1b]0;t\\a\n"
            "-----------------[ 2.n\\r ]-----------------\n"
            "h\\x1b# w\\u009b1\n"
            " time 1970-01-01 00:00:00 +0000 UTC\n"
            "  x\\n 'a\\x1b[31mred'\n"
            "-----------------[ 3.n\\r ]-----------------\n"
            "h\\x1b# w\\u009b1\n"
            " time 1970-01-01 00:00:01 +0000 UTC\n"
            "  x\\n map[k\\x1b:[\\x00]]\n"
            "---------\n3 rows, cost 1ms\\x1b[8m\n");
}

// The log (which at debug level holds reply bodies) and the history are the user's alone,
// and the log level names mean what they say.
TEST(Query, LogLevelsAndPrivateFiles) {
  Session s;
  // Scripted once, yet it answers the query in each run of the loop below.
  s.svc.script("POST", "/v1/query", tools::Reply(500, "<html>"));  // logged at error level
  struct Case {
    // The mixed case of "Warn" and "DEBUG" is part of the test: level names are matched whatever
    // their case.
    std::string level;
    bool debug, error, warn;
  } cases[] =
      {
          {"error", false, true, false},  {"Warn", false, true, false},
          {"DEBUG", true, true, false},   {"fatal", false, false, false},
          {"verbose", false, true, true},  // not a level name: a warning, then info
      };
  for (const auto& c : cases) {
    // Lines left by the case before could otherwise satisfy or spoil the checks of this one.
    std::filesystem::remove(s.home.path() + "/.korq/korq.log");
    s.config(demo::token, "log_level = \"" + c.level + "\"\n");
    auto r = s.run({}, "M::cpu\n");
    EXPECT_EQ(r.status, 1);  // the query failed
    EXPECT_NE(r.out.find("HTTP 500 Internal Server Error: invalid character '<'"),
              std::string::npos);
    // A level that logs nothing, such as fatal here, may leave no file at all; that counts as an
    // empty log.
    const std::string log =
        std::filesystem::exists(s.home.path() + "/.korq/korq.log") ? s.logText() : std::string();
    EXPECT_EQ(log.find("\tDEBUG\t") != std::string::npos, c.debug) << c.level << "\n" << log;
    EXPECT_EQ(log.find("\tERROR\t") != std::string::npos, c.error) << c.level << "\n" << log;
    EXPECT_EQ(log.find("\tWARN\t") != std::string::npos, c.warn) << c.level << "\n" << log;
  }
  // Reads the log of the loop's last run, so "verbose" has to stay the last case.
  EXPECT_NE(s.logText().find("log_level \"verbose\" is not a level name"), std::string::npos);

  // Both files are made 0600, and a 0644 one from before is closed to others.
  struct stat st {};
  for (const std::string name : {"korq.log", "korq_history"}) {
    const std::string path = s.home.path() + "/.korq/" + name;
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << name;
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    // Opens the file to others, so that the next run starts with a 0644 file and has to close it.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  }
  s.config(demo::token, "log_level = \"debug\"\n");
  s.run({}, "M::cpu\n");
  for (const std::string name : {"korq.log", "korq_history"}) {
    ASSERT_EQ(::stat((s.home.path() + "/.korq/" + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST(Query, SelfSignedCertificateIsRefused) {
  Session s(tools::TestService::Tls);
  s.config(demo::token, "", "true");
  auto r = s.run({});
  EXPECT_EQ(r.status, 255);
  // The reason after the colon is left out of the check, as its wording belongs to the TLS
  // library.
  EXPECT_NE(r.out.find("check token failed:\nPost \"https://" + s.svc.baseHost() +
                       "/v1/check/clitoken\": "),
            std::string::npos)
      << r.out;
  // The handshake fails before any HTTP is sent, so the service counts no request and the token
  // has not gone out.
  EXPECT_EQ(s.svc.requestCount(), 0u);
}

TEST(Shell, RunLineModes) {
  Session s;
  s.config(demo::token);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    // Requests expected on top of the token check that each of these starts makes.
    std::size_t queries;
    std::string history;
    int status = 0;
  } cases[] = {
      {{"-run", "  json  "}, "", 0, "<none>"},
      {{"-run", "exit"}, "Bye!\n", 0, "exit"},
      {{"-run", "M::cpu \\"}, "", 0, "<none>"},
      {{"-run", "show_measurement()", "-source", "nothing.krql"},
       "measurements\n-------------------\ncpu\nmem\ndisk\n---------\n3 rows, cost 1ms\n",
       1,
       "<none>"},
      {{"-run", "", "extra", "words"}, "", 0, "<none>"},  // an empty -run is no -run: interactive
      {{"-run", "nothing"}, "[kodo.parse_error] unknown query: nothing\n", 1, "<none>", 1},
  };
  // A line ending in a backslash is unfinished, so it sends nothing. With both options given, -run
  // wins: nothing.krql does not exist, and the run still ends with 0. Of these lines only exit
  // leaves a history.
  for (const auto& c : cases) {
    std::filesystem::remove(s.home.path() + "/.korq/korq_history");
    s.svc.clearRequests();
    // Each case has at least two arguments, so args[1] can label the failures.
    auto r = s.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(afterBanner(r.out), c.out) << c.args[1];
    EXPECT_EQ(s.svc.requestCount(), 1 + c.queries) << c.args[1];
    std::string hist =
        std::filesystem::exists(s.home.path() + "/.korq/korq_history") ? s.historyText() : "<none>";
    EXPECT_EQ(hist, c.history) << c.args[1];
  }
}

TEST(Shell, LinesFromAPipe) {
  Session s;
  s.config(demo::token);
  s.svc.clearRequests();
  // The old history has no newline at its end; the expected text below shows that the first new
  // line is still put on a line of its own.
  writeFile(s.home.path() + "/.korq/korq_history", "older");
  // The backslash joins "mem" and "  LIMIT 1" into one query. After use_metric it is sent with M::
  // in front, without the backslash and the indent: "M::mem\nLIMIT 1".
  auto r = s.run({}, "use_metric\nmem\\\n  LIMIT 1\nswitch_workspace nope\nshow_measurement()\n");
  // One failed query decides the status of the whole run, even though the lines after it are
  // carried out and the last one succeeds.
  EXPECT_EQ(r.status, 1);  // a query failed
  EXPECT_EQ(afterBanner(r.out),
            "[kodo.parse_error] unknown query: M::mem\nLIMIT 1\n"
            "namespace nope not found\n"
            "measurements\n-------------------\ncpu\nmem\ndisk\n---------\n3 rows, cost 1ms\n");
  // The history keeps the line as entered, with its backslash and without M::, and keeps lines
  // that failed too.
  EXPECT_EQ(s.historyText(),
            "older\nuse_metric\nmem\\\nLIMIT 1\nswitch_workspace nope\nshow_measurement()");
}

TEST(Shell, ATimedOutQueryLeavesTheShellUsable) {
  Session s;
  s.config(demo::token, shortTimeLimit());
  tools::Reply slow(200, R"({"content":[]})");
  slow.delay = scaled(30s);  // never sent before korq gives up
  // Scripted replies are used in the order they are given: "first" meets the slow one and "second"
  // the good one.
  s.svc.script("POST", "/v1/query", slow);
  s.svc.script(
      "POST", "/v1/query",
      tools::Reply(200,
                   R"({"content":[{"series":[{"name":"n","columns":["v"],"values":[["ok"]]}]}]})"));
  auto r = s.run({}, "first\nsecond\n");
  EXPECT_EQ(r.status, 1);  // the first query failed
  std::string out = afterBanner(r.out);
  EXPECT_EQ(out.rfind("Post \"http://" + s.svc.baseHost() + "/v1/query\": ", 0), 0u) << out;
  EXPECT_NE(out.find("timed out"), std::string::npos) << out;
  // This reply has no cost field, so nothing stands between "cost " and the end of the line.
  EXPECT_NE(out.find("\nn\n-------------------\nok\n---------\n1 rows, cost \n"), std::string::npos)
      << out;
}

// -run and -source end with status 1 when their query fails, so scripts can tell; the printed
// texts are the same as in the shell.
TEST(Query, AFailedQueryEndsRunAndSourceWithStatusOne) {
  tools::Reply slow(200, R"({"content":[]})");
  slow.delay = scaled(30s);  // never sent before korq gives up
  // The JSON stops right after the key's colon, so it arrives complete as HTTP and fails only when
  // parsed.
  tools::Reply unreadable(200, "{\"content\":");
  struct Case {
    std::string name;
    std::optional<tools::Reply> reply;  // none: the demo service answers
    std::vector<std::string> args;
    int status;
    std::string outHas;
  } cases[] = {
      {"success", {}, {"-run", "M::mem"}, 0, "5 rows, cost 3ms\n"},
      {"a command", {}, {"-run", "use_metric"}, 0, ""},
      {"an error reply", {}, {"-source", "q.krql"}, 1, "[kodo.parse_error] unknown query: nope\n"},
      {"the time limit", slow, {"-run", "M::cpu"}, 1, "timed out"},
      {"an unreadable reply", unreadable, {"-source", "q.krql"}, 1, "unexpected end"},
  };
  for (const auto& c : cases) {
    // A new session for each case keeps a scripted reply from answering the next one.
    Session s;
    s.config(demo::token, shortTimeLimit());
    // The demo service does not know the query "nope", which gives the error reply; in the
    // unreadable case the scripted reply takes its place.
    writeFile(s.work.file("q.krql"), "nope");
    if (c.reply) s.svc.script("POST", "/v1/query", *c.reply);
    auto r = s.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    // An empty outHas is found in any text, so the case of a command checks its status alone.
    EXPECT_NE(afterBanner(r.out).find(c.outHas), std::string::npos) << c.name << ": " << r.out;
  }
}

TEST(Query, AClosedOutputPipeIsNotAFailure) {
  Session s;
  s.config(demo::token);
  // A short result could fit into the pipe's buffer before head ends, and korq would then never
  // meet the closed pipe.
  s.svc.script("POST", "/v1/query", tools::Reply(200, tools::makeBigReply(20000)));
  writeFile(s.work.file("q.krql"), "M::big");
  // korq's output goes to a reader that stops after one byte; korq must still end with 0.
  auto r = runProcess(
      "/bin/bash",
      {"-c", "\"$0\" -source q.krql | head -c 1 >/dev/null; echo \"${PIPESTATUS[0]}\"", kKorq},
      s.env(), s.work.path());
  EXPECT_EQ(r.out, "0\n") << r.err;
}

TEST(Query, SourceFaultsAreFatalThroughMain) {
  Session s;
  s.config(demo::token);
  // A folder in the place of the query file: it exists, so it has to be refused for what it is and
  // not as missing.
  std::filesystem::create_directories(s.work.file("queries"));
  struct Case {
    std::string source, outHas;
  };
  const Case cases[] = {
      {"queries", "\tqueries is dir\n"},
      {"missing.krql", "\tstat missing.krql: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    auto r = s.run({"-source", c.source});
    EXPECT_EQ(r.status, 1) << c.source;
    // The log line comes from main here, where a bad time limit is reported by korqcli; both end
    // with status 1.
    EXPECT_NE(r.out.find("\tFATAL\tmain\t"), std::string::npos) << r.out;
    // The tab in front ties the text to the start of the message field.
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace korq::testing
