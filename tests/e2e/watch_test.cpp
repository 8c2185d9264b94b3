// A watch in the built korq: a script's stream of runs with its exit status, and the screen
// form in a real terminal against the loopback test service.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <regex>

#include "tests/e2e/session.h"
#include "tests/e2e/tmux_run.h"

namespace korq::testing {
namespace {

using namespace std::chrono_literals;

std::string memReply(const std::string& used) {
  return R"({"content":[{"series":[{"name":"mem","tags":{"host":"db1"},"columns":["time","used"],"values":[[1700000000000,)" +
         used + R"(],[1700000010000,7]]}],"cost":"3ms"}]})";
}
const std::string kErrorReply = R"({"error_code":"kodo.busy","message":"try later"})";

// -run 'watch SECONDSxCOUNT QUERY': every run appended (a header line before each, except in
// the data views, where the stream is data only with one CSV header), then the exit status of
// the last run.
TEST(Watch, ScriptsGetEachRunAndTheLastRunsStatus) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> replies;  // in order; the last answers every later request
    int status;
    std::string out;  // "#" stands for the header line without its time and duration
  } cases[] = {
      {"csv: one header, rows of every run",
       {"-quiet", "-format", "csv", "-run", "watch 0.5x3 M::mem"},
       {memReply("5"), memReply("6")},
       0,
       "series,host,time,used\nmem,db1,1700000000000,5\nmem,db1,1700000010000,7\n"
       "mem,db1,1700000000000,6\nmem,db1,1700000010000,7\n"
       "mem,db1,1700000000000,6\nmem,db1,1700000010000,7\n"},
      {"table with header lines; the last run failed: status 1",
       {"-quiet", "-format", "table", "-run", "watch 0.5X2 M::mem"},
       {memReply("5"), kErrorReply},
       1,
       "# run 1\nmem host=db1\n+-------------------------------+------+\n"
       "| time                          | used |\n+-------------------------------+------+\n"
       "| 2023-11-14 22:13:20 +0000 UTC |    5 |\n| 2023-11-14 22:13:30 +0000 UTC |    7 |\n"
       "+-------------------------------+------+\n---------\n"
       "2 rows, cost 3ms\n# run 2\n[kodo.busy] try later\n"},
      {"a failed run in between, a good last one: status 0",
       {"-quiet", "-format", "ndjson", "-run", "watch 0.5x2 M::mem"},
       {kErrorReply, memReply("6")},
       0,
       "[kodo.busy] try later\n"
       "{\"series\":\"mem\",\"host\":\"db1\",\"time\":1700000000000,\"used\":6}\n"
       "{\"series\":\"mem\",\"host\":\"db1\",\"time\":1700000010000,\"used\":7}\n"},
      {"bad words: no run, status 1",
       {"-quiet", "-run", "watch 0.2x2 M::mem"},
       {memReply("5")},
       1,
       "watch: the interval must be at least 0.5 seconds\n"},
  };
  static const std::regex header(R"(every 0\.5s - M::mem - \d\d:\d\d:\d\d - (run \d+) - \d+ ms)");
  for (const Case& c : cases) {
    Session s;
    s.config(demo::token);
    for (const auto& r : c.replies)
      s.svc.script("POST", "/v1/query", tools::Reply(r == kErrorReply ? 400 : 200, r));
    auto env = s.env();
    env["LC_ALL"] = "C";
    auto r = runProcess(kKorq, c.args, env, s.work.path());
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(std::regex_replace(r.out, header, "# $1"), c.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

// The screen form in a terminal: each run replaces the screen, a changed table cell is in
// reverse video, a failed run shows its error over the last good result, the next good run
// clears it, and q gives back the prompt with the terminal's modes as they were.
TEST(Watch, TableOnTheScreenHighlightsChangesAndQGivesThePromptBack) {
  if (!TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
  Session s;
  s.config(demo::token);
  s.svc.script("POST", "/v1/query", tools::Reply(200, memReply("5")));
  s.svc.script("POST", "/v1/query", tools::Reply(200, memReply("123")));
  s.svc.script("POST", "/v1/query", tools::Reply(400, kErrorReply));
  // The run after the failure takes a while, so the failure stays on screen to be seen.
  tools::Reply late(200, memReply("124"));
  late.delay = std::chrono::duration_cast<std::chrono::milliseconds>(scaled(2s));
  s.svc.script("POST", "/v1/query", late);
  auto env = s.env();
  env["LANG"] = "C.UTF-8";
  TmuxRun t(kKorq, env, 80, 24);
  ASSERT_TRUE(t.waitText("korq-demo >")) << t.screen();
  const std::string modesBefore = t.terminalModes();
  t.type("table");
  t.key("Enter");
  t.type("watch 0.5 M::mem");
  t.key("Enter");
  // The third run failed: its error under the header, the second run's table below.
  ASSERT_TRUE(t.waitScreen([](const std::string& sc) {
    return sc.find("run 3") != std::string::npos &&
           sc.find("[kodo.busy] try later") != std::string::npos &&
           sc.find("│  123 │") != std::string::npos;
  })) << t.screen();
  EXPECT_EQ(t.rows().at(0).rfind("every 0.5s · M::mem · ", 0), 0u) << t.screen();
  // The cell that changed from the first run to the second, in reverse video.
  EXPECT_NE(t.screenWithAttributes().find("\x1b[7m123"), std::string::npos)
      << t.screenWithAttributes();
  // The next run succeeds: the error is gone, its result shown.
  ASSERT_TRUE(t.waitScreen([](const std::string& sc) {
    return sc.find("run 4") != std::string::npos &&
           sc.find("[kodo.busy]") == std::string::npos && sc.find("│  124 │") != std::string::npos;
  })) << t.screen();
  t.key("q");
  ASSERT_TRUE(t.waitText("korq-demo > watch 0.5 M::mem\nkorq-demo >")) << t.screen();
  EXPECT_EQ(t.terminalModes(), modesBefore);
  EXPECT_EQ(t.screen().find("every 0.5s"), std::string::npos) << t.screen();
}

}  // namespace
}  // namespace korq::testing

namespace korq::testing {
namespace {

// A reply whose two hosts have one row more at every request: values 5, so every bar is full.
tools::Reply growingReply(int request) {
  std::string series;
  for (const char* host : {"web1", "web2"}) {
    if (!series.empty()) series += ",";
    series += std::string(R"({"name":"system","tags":{"host":")") + host +
              R"("},"columns":["time","load","state"],"values":[)";
    for (int i = 0; i < request + 2; ++i)
      series +=
          std::string(i ? "," : "") + "[" + std::to_string(1700000000000 + 1000 * i) + ",5,\"ok\"]";
    series += "]}";
  }
  return tools::Reply(200, R"({"content":[{"series":[)" + series + R"(],"cost":"1ms"}]})");
}

int fullBars(const std::string& row) {
  int n = 0;
  for (std::size_t at = row.find("█"); at != std::string::npos; at = row.find("█", at + 1)) ++n;
  return n;
}

// The dashboard in a real terminal: both hosts' groups, their sparklines growing run by run,
// and q back to a clean prompt with the terminal's modes as they were.
TEST(Watch, DashboardShowsEverySeriesGrowingAndQGivesThePromptBack) {
  if (!TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
  Session s;
  s.config(demo::token);
  std::atomic<int> requests{0};
  s.svc.setFallback([&](const tools::RecordedRequest& req) {
    if (req.path == "/v1/query") return growingReply(++requests);
    return tools::DemoService()(req);
  });
  auto env = s.env();
  env["LANG"] = "C.UTF-8";
  TmuxRun t(kKorq, env, 100, 30);
  ASSERT_TRUE(t.waitText("korq-demo >")) << t.screen();
  const std::string modesBefore = t.terminalModes();
  t.type("play");
  t.key("Enter");
  t.type("watch 0.5 M::system");
  t.key("Enter");
  int barsBefore = 0;
  ASSERT_TRUE(t.waitUntil([&](const std::vector<std::string>& rows) {
    if (rows.size() < 4 || rows[1].find("system host=web1") == std::string::npos) return false;
    barsBefore = fullBars(rows[3]);
    return barsBefore > 0;
  })) << t.screen();
  ASSERT_TRUE(t.waitUntil([&](const std::vector<std::string>& rows) {
    return rows.size() > 4 && fullBars(rows[3]) >= barsBefore + 2;
  })) << t.screen();
  const std::string screen = t.screen();
  EXPECT_NE(screen.find("system host=web2"), std::string::npos) << screen;
  EXPECT_NE(screen.find("state: ok"), std::string::npos) << screen;
  EXPECT_NE(screen.find("group 1-2 of 2"), std::string::npos) << screen;
  t.key("q");
  ASSERT_TRUE(t.waitText("korq-demo > watch 0.5 M::system\nkorq-demo >")) << t.screen();
  EXPECT_EQ(t.terminalModes(), modesBefore);
}

// kill -TERM during a watch, on the dashboard and on the text screen: the screen from before
// the watch is back and the terminal is in the modes it had before korq started.
TEST(Watch, ATerminatedWatchGivesTheTerminalBack) {
  if (!TmuxRun::available()) GTEST_SKIP() << "tmux is not installed";
  for (const std::string view : {"play", "table"}) {
    Session s;
    s.config(demo::token);
    s.svc.script("POST", "/v1/query", growingReply(1));
    auto env = s.env();
    env["LANG"] = "C.UTF-8";
    const std::string modes = s.home.path() + "/modes-before";
    TmuxRun t("sh -c 'stty -a > " + modes + "; " + kKorq + "; exec sleep 600'", env, 100, 30);
    ASSERT_TRUE(t.waitText("korq-demo >")) << t.screen();
    t.type(view);
    t.key("Enter");
    t.type("watch 1 M::system");
    t.key("Enter");
    ASSERT_TRUE(t.waitText("every 1s")) << view << "\n" << t.screen();
    const std::string shell = std::to_string(t.pid());
    const int korq = std::stoi("0" + readFile("/proc/" + shell + "/task/" + shell + "/children"));
    ASSERT_GT(korq, 0);
    ASSERT_EQ(::kill(korq, SIGTERM), 0);
    ASSERT_TRUE(t.waitScreen([](const std::string& sc) {
      return sc.find("korq-demo > watch 1 M::system") != std::string::npos &&
             sc.find("every 1s") == std::string::npos;
    })) << view << "\n" << t.screen();
    // korq ended by the signal, after giving the terminal back.
    ASSERT_TRUE(t.waitScreen([&](const std::string&) {
      return ::access(("/proc/" + std::to_string(korq)).c_str(), F_OK) != 0;
    })) << view << "\n" << t.screen();
    ASSERT_TRUE(t.waitScreen([&](const std::string&) {
      return t.terminalModes() == readFile(modes);
    })) << view << "\n" << t.terminalModes() << "\nbefore:\n" << readFile(modes);
  }
}

}  // namespace
}  // namespace korq::testing
