/*
 * Drives the watch loop on a fake clock, so times are exact and no test really waits. The first
 * tests call runWatch() with a scripted fetch and a view that records each run; pipes written to
 * at set fake times stand for key presses. The later ones go through watchQuery() with a scripted
 * transport and compare the printed output. Together they fix the schedule, the handling of
 * failures and events, the header line and the returned status.
 */
#include "watch/watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "client/fake_transport.h"
#include "player/fake_clock.h"
#include "tests/support/show_fixture.h"
#include "watch/schedule.h"

namespace korq::watch {
namespace {

using namespace std::chrono_literals;
using player::testing::FakeClock;

// Records what each run showed; ends the watch at the first event.
struct RecordingView : WatchView {
  std::vector<RunReport> runs;
  std::vector<int> fds;
  int events = 0;
  // Copies the report and leaves the body in place, so tests can look at it afterwards.
  void showRun(RunReport& run) override { runs.push_back(run); }
  std::vector<int> eventFds() override { return fds; }
  // The byte on the pipe is never read. That does no harm here, as returning false ends the watch
  // before another wait.
  bool onEvents() override {
    ++events;
    return false;
  }
};

// Runs a watch whose runs take the given times (the fetch moves the fake clock on) and
// fail where the text says so; returns when each run started, from the first.
struct Driven {
  FakeClock clock;
  RecordingView view;
  std::vector<std::chrono::milliseconds> starts;
  bool ok = false;

  // The whole watch runs inside the constructor, and tests then only read the members. The view
  // has no descriptors, so a count above zero is what ends it. Runs past the end of took last 0
  // ms, and those past the end of failures succeed.
  Driven(std::chrono::milliseconds interval, long long count,
         std::vector<std::chrono::milliseconds> took, std::vector<std::string> failures = {}) {
    std::size_t i = 0;
    WatchDeps deps{clock,
                   [&] {
                     starts.push_back(clock.elapsed());
                     const auto t = i < took.size() ? took[i] : 0ms;
                     if (t > 0ms) {
                       // With no descriptors to wait on, this wait just moves the fake time on by
                       // the length of the run.
                       std::vector<pollfd> none;
                       (void)clock.wait(none, clock.now() + t);
                     }
                     Fetched f;
                     f.sent = "M::cpu";
                     const std::string failure = i < failures.size() ? failures[i] : "";
                     f.ok = failure.empty();
                     f.failure = failure;
                     if (f.ok) f.body = "body " + std::to_string(i + 1);
                     ++i;
                     return f;
                   },
                   [] { return std::string("18:00:05"); }};
    ok = runWatch({interval, count, "M::cpu"}, deps, view);
  }
};

TEST(Watch, RunsStartOnAFixedGridAndASlowRunDelaysOnlyTheNext) {
  // In the second case run 2 starts at 1000 ms and ends at 3500. The grid times 2000 and 3000 have
  // passed, so run 3 starts at once, ends at 3540, and run 4 waits for 4000. In the last case run
  // 1 ends exactly on 1000, which is still used as a start.
  struct Case {
    std::string name;
    std::vector<std::chrono::milliseconds> took;
    std::vector<std::chrono::milliseconds> starts;
  } cases[] = {
      {"quick runs: every second from the first start",
       {40ms, 300ms, 0ms, 999ms},
       {0ms, 1000ms, 2000ms, 3000ms}},
      {"a run over the interval: the next starts when it ends, then the grid again",
       {40ms, 2500ms, 40ms, 40ms},
       {0ms, 1000ms, 3500ms, 4000ms}},
      {"a run over several intervals: one start at its end, none made up",
       {3200ms, 10ms, 10ms, 10ms},
       {0ms, 3200ms, 4000ms, 5000ms}},
      {"a run ending on a grid time starts the next at once",
       {1000ms, 10ms, 10ms, 10ms},
       {0ms, 1000ms, 2000ms, 3000ms}},
  };
  for (const Case& c : cases) {
    Driven d(1000ms, 4, c.took);
    EXPECT_EQ(d.starts, c.starts) << c.name;
    // Must stop the test on a wrong size, since the loop below indexes four runs.
    ASSERT_EQ(d.view.runs.size(), 4u) << c.name;
    // The time shown is the query's own, never the wait before it.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(d.view.runs[i].took, c.took[i]) << c.name;
  }
}

TEST(Watch, AFailedRunShowsItsErrorAndTheWatchGoesOn) {
  // Failures go by position and an empty text means success, so runs 2 and 4 fail. Run numbers
  // count failed runs too.
  Driven d(500ms, 4, {}, {"", "Post \"http://x/v1/query\": Connection refused", "", "[e] bad"});
  ASSERT_EQ(d.view.runs.size(), 4u);
  EXPECT_EQ(d.view.runs[0].run, 1);
  EXPECT_TRUE(d.view.runs[0].fetched.ok);
  EXPECT_FALSE(d.view.runs[1].fetched.ok);
  EXPECT_EQ(d.view.runs[1].fetched.failure, "Post \"http://x/v1/query\": Connection refused");
  EXPECT_TRUE(d.view.runs[2].fetched.ok);
  EXPECT_EQ(d.view.runs[2].fetched.body, "body 3");
  EXPECT_EQ(d.view.runs[3].run, 4);
  EXPECT_FALSE(d.ok) << "the last run failed";
  EXPECT_TRUE(Driven(500ms, 2, {}, {"[e] bad", ""}).ok) << "the last run succeeded";
}

TEST(Watch, AnEventBetweenRunsEndsTheWatchWithoutAnotherRun) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  FakeClock clock;
  // 2500 ms lies halfway between the run at 2 s and the one due at 3 s.
  clock.at(2500ms, [&] { (void)!::write(p[1], "q", 1); });
  RecordingView view;
  view.fds = {p[0]};
  int runs = 0;
  WatchDeps deps{clock,
                 [&] {
                   ++runs;
                   return Fetched{"M::cpu", true, "{}", ""};
                 },
                 [] { return std::string("18:00:05"); }};
  // A count of 0 sets no limit, so only the event ends this watch. Ending that way is no failure:
  // the result is still that of the last run.
  EXPECT_TRUE(runWatch({1000ms, 0, "M::cpu"}, deps, view));
  EXPECT_EQ(runs, 3);  // at 0, 1 and 2 s; the key at 2.5 s ends the wait for the 3 s run
  EXPECT_EQ(view.events, 1);
  // The third wait was for 1000 ms, up to 3 s, but the key ended it after 500.
  EXPECT_EQ(clock.elapsed(), 2500ms);
  // One wait per gap, to the next start: nothing polls in between.
  EXPECT_EQ(clock.waits(), (std::vector<std::chrono::milliseconds>{1000ms, 1000ms, 1000ms}));
  ::close(p[0]);
  ::close(p[1]);
}

// Runs slower than the interval start one after another, yet a key pressed during one is read
// before the next starts.
TEST(Watch, AKeyDuringASlowRunEndsTheWatchAfterIt) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  FakeClock clock;
  // Falls inside the first run, which lasts from 0 to 1500 ms.
  clock.at(700ms, [&] { (void)!::write(p[1], "q", 1); });
  RecordingView view;
  view.fds = {p[0]};
  int runs = 0;
  WatchDeps deps{clock,
                 [&] {
                   ++runs;
                   // The pipe is not among the descriptors here, so the key cannot cut the run
                   // short. It stays unread until the loop's own wait.
                   std::vector<pollfd> none;
                   (void)clock.wait(none, clock.now() + 1500ms);
                   return Fetched{"M::cpu", true, "{}", ""};
                 },
                 [] { return std::string("18:00:05"); }};
  // After the run at 1500 ms the next start is already due. The loop still waits once, with no
  // time left, finds the pipe readable and ends before a second fetch.
  runWatch({1000ms, 0, "M::cpu"}, deps, view);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(view.events, 1);
  ::close(p[0]);
  ::close(p[1]);
}

TEST(Watch, HeaderLine) {
  RunReport run;
  run.run = 12;
  run.startedAt = "18:00:05";
  run.took = 42ms;
  EXPECT_EQ(headerLine(5000ms, "M::cpu", run, true),
            "every 5s \u00b7 M::cpu \u00b7 18:00:05 \u00b7 run 12 \u00b7 42 ms");
  // The line break turns into a space, while the escape byte is written out as visible characters,
  // so a query cannot clear the screen from the header. The false at the end picks " - " as
  // separator.
  EXPECT_EQ(headerLine(500ms, "M::cpu\nlimit 1\x1b[2J", run, false),
            "every 0.5s - M::cpu limit 1\\x1b[2J - 18:00:05 - run 12 - 42 ms");
}

// The appended form over the real query path: a scripted service, a fake clock.
struct AppendFixture : testing::ShowFixture {
  // client is built from cfg, query and net, and watch from client, so the order of these members
  // matters.
  Config cfg;
  QuerySettings query;
  http::FakeTransport net;
  ClientContext client{cfg, query, sink, net, log.logger, views};
  // The two flags are terminal and utf8: false picks the appended form, true the middle dots in
  // the header. Requests take no time on the fake clock, which is why the headers below say 0 ms.
  WatchContext watch{client,
                     console,
                     false,
                     true,
                     [] { return std::make_unique<FakeClock>(); },
                     [] { return std::string("18:00:05"); }};

  AppendFixture() {
    Workspace w;
    w.desc = "demo";
    w.wsid = "wksp_d";
    w.token = "tkn_demo_0123456789";
    w.host = "svc:8080";
    cfg.workspaces = {w};
    deriveBaseURLs(cfg);
    cfg.selectWorkspace(0);
    // The tests pass "cpu" as the query, and the header shows "M::cpu": it prints the text that
    // was sent, prefix included.
    query.queryPrefix = "M::";
  }
};

// One series with one row. The time is in milliseconds, and 1700000000000 prints as 2023-11-14
// 22:13:20 UTC in the table.
const std::string kReply =
    R"({"content":[{"series":[{"name":"cpu","columns":["time","idle"],"values":[[1700000000000,90.5]]}]}]})";

TEST(Watch, AppendsEachRunAfterItsHeaderLine) {
  AppendFixture f;
  f.settings.outputMode = OutputMode::table;
  // One scripted answer for each run, in order: a result, a failed connection, an error reply from
  // the service and a result again.
  f.net.reply(200, kReply)
      .fail("Post \"http://svc:8080/v1/query\": Connection refused")
      .reply(400, R"({"error_code":"kodo.parse_error","message":"unknown query"})")
      .reply(200, kReply);
  // True although runs 2 and 3 fail, because the fourth succeeds.
  EXPECT_TRUE(watchQuery(f.watch, {500ms, 4, "cpu"}, "cpu"));
  const std::string out = f.take();
  const std::string table =
      "cpu\n+-------------------------------+------+\n| time                          | idle |\n"
      "+-------------------------------+------+\n| 2023-11-14 22:13:20 +0000 UTC | 90.5 |\n"
      "+-------------------------------+------+\n---------\n1 rows, cost \n";
  EXPECT_EQ(out, "every 0.5s \u00b7 M::cpu \u00b7 18:00:05 \u00b7 run 1 \u00b7 0 ms\n" + table +
                     "every 0.5s \u00b7 M::cpu \u00b7 18:00:05 \u00b7 run 2 \u00b7 0 ms\n" +
                     testing::red("Post \"http://svc:8080/v1/query\": Connection refused\n") +
                     "every 0.5s \u00b7 M::cpu \u00b7 18:00:05 \u00b7 run 3 \u00b7 0 ms\n" +
                     testing::red("[kodo.parse_error] unknown query\n") +
                     "every 0.5s \u00b7 M::cpu \u00b7 18:00:05 \u00b7 run 4 \u00b7 0 ms\n" + table);
  // Four runs make four requests, so a failed one is not sent again before its next turn.
  EXPECT_EQ(f.net.requests().size(), 4u);
}

TEST(Watch, DataViewsStreamDataOnlyAndTheStatusIsTheLastRuns) {
  AppendFixture f;
  f.settings.outputMode = OutputMode::ndjson;
  f.net.reply(200, kReply).reply(200, kReply).reply(500, "<html>oops</html>");
  // The third and last run gets the HTTP 500, so the watch returns false in spite of two good
  // runs.
  EXPECT_FALSE(watchQuery(f.watch, {1000ms, 3, "cpu"}, "cpu"));
  const std::string row = "{\"series\":\"cpu\",\"time\":1700000000000,\"idle\":90.5}\n";
  const std::string out = f.take();
  // Compares just the length of two rows, since the failure text of the third run follows them.
  EXPECT_EQ(out.substr(0, 2 * row.size()), row + row);
  EXPECT_NE(out.find("HTTP 500 Internal Server Error"), std::string::npos) << out;
  // "every" opens the header line, so its absence shows that this mode prints none, not even above
  // a failure.
  EXPECT_EQ(out.find("every"), std::string::npos) << out;
}

}  // namespace
}  // namespace korq::watch
