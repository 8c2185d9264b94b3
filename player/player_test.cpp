#include "player/player.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "player/fake_clock.h"
#include "player/fake_screen.h"
#include "player/play_view.h"
#include "tests/support/capture_log.h"
#include "util/error.h"

namespace korq::player {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakeScreen;
using Waits = std::vector<std::chrono::milliseconds>;

struct Fixture {
  FakeScreen::Shared shared;
  korq::testing::CaptureLog log;
  FakeClock* clock = nullptr;  // the last player's
  std::unique_ptr<Player> player(int w = 80, int h = 24, double speed = 1.0,
                                 std::string title = "cpu", std::string failure = {}) {
    return player(std::make_unique<FakeScreen>(shared, w, h, std::move(failure)), speed,
                  std::move(title));
  }
  std::unique_ptr<Player> player(std::unique_ptr<tui::Screen> screen, double speed,
                                 std::string title) {
    auto fake = std::make_unique<FakeClock>();
    clock = fake.get();
    return std::make_unique<Player>(std::move(title), std::move(screen), speed, log.logger,
                                    std::move(fake));
  }
  bool logged(const std::string& line) const {
    for (const auto& l : log.lines())
      if (l == line) return true;
    return false;
  }
};

TEST(Player, LayoutShareAndWidth) {
  struct Case {
    std::vector<std::string> numeric, text;
    int w, h;
    double ratio;
    int maxElem;
    std::vector<tui::Grid::Placed> places;
  } cases[] = {
      {{"cpu"}, {"host"}, 80, 24, 0.5, 40, {{0, {0, 0, 40, 24}}, {1, {40, 0, 40, 12}}}},
      {{"cpu"}, {"host"}, 81, 24, 0.5, 40, {{0, {0, 0, 40, 24}}, {1, {40, 0, 41, 12}}}},
      {{"cpu"}, {}, 80, 24, 1.0, 80, {{0, {0, 0, 80, 24}}}},
      {{}, {"host"}, 80, 24, 1.0, 80, {{1, {0, 0, 80, 24}}}},
      {{}, {}, 80, 24, 1.0, 80, {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto p = f.player(c.w, c.h);
    for (const auto& n : c.numeric) p->addSparkline(n);
    for (const auto& n : c.text) p->addListColumn(n);
    p->setupScreen();
    p->setupGrid();
    EXPECT_EQ(p->screenRatio, c.ratio);
    EXPECT_EQ(p->maxElem, c.maxElem);
    EXPECT_EQ(p->grid.layout(), c.places);
    EXPECT_EQ(p->sparklineGroup.has_value(), !c.numeric.empty());
    EXPECT_EQ(p->listGroup.has_value(), !c.text.empty());
    EXPECT_TRUE(f.logged("DEBUG\twidth:height: " + std::to_string(c.w) +
                         ":24, max elem: " + std::to_string(c.maxElem)));
  }
}

TEST(Player, ColourByCreationPositionByName) {
  Fixture f;
  auto p = f.player();
  for (const char* n : {"mem", "cpu", "disk", "d", "e", "f", "g", "h"}) p->addSparkline(n);
  p->setupScreen();
  p->setupGrid();
  std::vector<std::pair<std::string, int>> got;
  for (const tui::Sparkline* s : p->sparklineGroup->lines) got.emplace_back(s->title, s->lineStyle.fg);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"cpu", tui::kGreen},
                                                           {"d", tui::kBlue},
                                                           {"disk", tui::kYellow},
                                                           {"e", tui::kMagenta},
                                                           {"f", tui::kCyan},
                                                           {"g", tui::kWhite},
                                                           {"h", tui::kRed},  // the eighth
                                                           {"mem", tui::kRed}}));
}

TEST(Player, ListFormatCountsBytesForTheWidthAndCharactersForThePadding) {
  Fixture f;
  auto p = f.player(80, 24, 1.0, "s");
  p->addListColumn("os");
  p->addListColumn("naïve");  // 6 bytes, 5 characters
  p->addListColumn("os");
  p->setupScreen();
  p->setupGrid();
  EXPECT_EQ(p->listfmt, "%6s: %s");
  EXPECT_EQ(p->listGroup->title, "s info");
  EXPECT_EQ(p->lists.size(), 2u);
}

TEST(Pacing, FrameWaits) {
  struct Case {
    std::int64_t ts, prevts;
    double speed;
    std::chrono::milliseconds want;
  } cases[] = {
      {5000, 0, 1, 100ms},  // first frame
      {2000, 1000, 1, 1000ms},
      {2000, 1000, 4, 250ms},
      {2000, 1000, 0.1, 10000ms},
      {1005, 1000, 8, 100ms},     // 0.625 ms rounds to 0
      {61000, 1000, 1, 1000ms},   // above 30 s
      {31000, 1000, 1, 30000ms},  // exactly 30 s
      {31000, 1000, 0.99996, 1000ms},
      {1000, 2000, 1, 1000ms},              // decreasing
      {1000, 1000, 1, 100ms},               // equal
      {INT64_MAX, INT64_MIN, 0.1, 1000ms},  // far apart, no overflow
      {1000, -1000, 1, 2000ms},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frameWait(c.ts, c.prevts, c.speed), c.want) << c.ts << " " << c.prevts;
}

TEST(Pacing, DurationTexts) {
  EXPECT_EQ(durationText(100ms), "100ms");
  EXPECT_EQ(durationText(625ms), "625ms");
  EXPECT_EQ(durationText(999ms), "999ms");
  EXPECT_EQ(durationText(1000ms), "1s");
  EXPECT_EQ(durationText(1500ms), "1.5s");
  EXPECT_EQ(durationText(1001ms), "1.001s");
  EXPECT_EQ(durationText(30000ms), "30s");
}

// A one-series reply document whose rows the frames point into.
struct Series {
  QueryReply reply;
  explicit Series(const std::string& series) {
    auto read = readQueryReply("{\"content\":[{\"series\":[" + series + "]}]}", reply);
    EXPECT_TRUE(read.ok()) << read.error();
  }
  const SeriesRow& row() const { return reply.content->at(0).series->at(0); }
};

TEST(Player, ApplyBuildsListRowsWithListfmtAndNeitherDrawsNorWaits) {
  Fixture f;
  Series s(R"({"name":"s","columns":["os","naïve","time"],"values":[["linux","été",1000]]})");
  auto p = f.player(80, 24, 1.0, "s");
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->setupScreen();
  p->setupGrid();
  p->apply(frames[0]);
  // The width is the longest name in bytes (6), the padding counts characters.
  EXPECT_EQ(p->listGroup->rows, (std::vector<std::string>{"    os: linux", " naïve: été"}));
  EXPECT_EQ(p->sleep, 100ms);
  EXPECT_EQ(p->curFrames, 1);
  EXPECT_EQ(p->prevts, 0);
  EXPECT_TRUE(f.shared.shown.empty());
  EXPECT_TRUE(f.clock->waits().empty());
}

TEST(Player, RenderKeepsMaxElemValuesAndSortsTheListRows) {
  Fixture f;
  Series s(R"({"name":"s","columns":["time","cpu","host","os"],"values":[
      [1000,1,"web1","linux"],[2000,2,"web2","bsd"],[3000,3,"web3",null],[4000,4.5,"b",1]]})");
  auto p = f.player(4, 24, 1.0, "s");  // both kinds: maxElem 2
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->totalFrames = static_cast<long long>(frames.size());
  p->setupScreen();
  p->setupGrid();
  p->sem.close();  // every wait ends at once
  for (const auto& fr : frames) p->render(fr);
  const tui::Sparkline& cpu = *p->sparklines.at("cpu");
  EXPECT_EQ(cpu.values, (std::deque<double>{3, 4.5}));
  EXPECT_EQ(cpu.title, "cpu - 4.500");
  EXPECT_EQ(p->listGroup->rows, (std::vector<std::string>{"host: b"}));
  EXPECT_EQ(p->curFrames, 4);
  EXPECT_EQ(p->sparklineGroup->title.substr(0, 28), "s fields - 1.00X(S: 100ms) (");
  EXPECT_EQ(p->sparklineGroup->title.substr(p->sparklineGroup->title.size() - 5), ") 4/4");
  EXPECT_EQ(p->prevts, 0);  // no wait ran to its end
}

TEST(Player, TitleShowsSpeedWaitLocalTimeAndCounter) {
  Fixture f;
  Series s(
      R"({"name":"net","columns":["time","rx"],"values":[[1619346494000,1],[1619346495000,2]]})");
  auto p = f.player(80, 24, 8, "net");
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->totalFrames = 2;
  p->setupScreen();
  p->setupGrid();
  p->render(frames[0]);  // waits its 100 ms out
  EXPECT_EQ(p->sparklineGroup->title, "net fields - 8.00X(S: 100ms) (2021-04-25 10:28:14 +0000 UTC) 1/2");
  EXPECT_EQ(p->prevts, 1619346494000);
  EXPECT_EQ(f.clock->elapsed(), 100ms);
  p->sem.close();
  p->render(frames[1]);
  EXPECT_EQ(p->sparklineGroup->title, "net fields - 8.00X(S: 125ms) (2021-04-25 10:28:15 +0000 UTC) 2/2");
  EXPECT_EQ(f.clock->waits(), (Waits{100ms, 125ms}));
  EXPECT_EQ(f.clock->elapsed(), 100ms);  // the closed signal ended the second wait at once
  EXPECT_EQ(p->prevts, 1619346494000);
}

TEST(Playback, AllFramesPlayedThenTheScreenIsGivenBack) {
  Fixture f;
  Series s(R"({"name":"cpu","columns":["time","v","host"],"values":[[1000,1,"a"],[1010,2,"b"]]})");
  auto p = f.player(20, 6);
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->totalFrames = 2;
  std::thread t([&] { p->play(); });
  for (const auto& fr : frames) {
    Status fed = p->feedFrame(fr);
    EXPECT_TRUE(fed.ok()) << fed.error();
  }
  p->sem.close();
  t.join();
  EXPECT_EQ(f.clock->waits(), (Waits{100ms, 10ms}));
  std::lock_guard lk(f.shared.mu);
  EXPECT_TRUE(f.shared.stopped);
  ASSERT_GE(f.shared.shown.size(), 3u);  // the empty screen, then each frame at least once
  EXPECT_EQ(f.shared.shown[0],
            (std::vector<std::string>{"+--------++-cpu in-+", "|v       ||        |",
                                      "|        |+--------+", "|        |          ",
                                      "|        |          ", "+--------+          "}));
  EXPECT_EQ(f.shared.shown.back()[1], "|v - 2.00||host: b |");
  EXPECT_TRUE(f.logged("DEBUG\tsparklines: 1, lists: 1"));
  EXPECT_TRUE(
      f.logged("DEBUG\tfeed frame &player.playData{data:map[string]interface {}{\"host\":\"a\", "
               "\"v\":1}, ts:1000}"));
}

TEST(Playback, EachWaitIsMeasuredFromTheLastWaitThatRanToItsEnd) {
  struct Case {
    double speed;
    std::vector<std::int64_t> stamps;  // 0: the row has no time
    Waits waits;
  } cases[] = {
      {1, {1000, 2000, 2005, 62000, 62000, 92000}, {100ms, 1s, 5ms, 1s, 100ms, 30s}},
      {4, {1000, 2000, 3000}, {100ms, 250ms, 250ms}},
      {0.1, {1000, 2000}, {100ms, 10s}},
      {8, {1000, 1005, 1000}, {100ms, 100ms, 100ms}},  // under 1 ms apart at this speed
      {1, {0, 0, 0}, {100ms, 100ms, 100ms}},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::string rows;
    for (std::int64_t ts : c.stamps)
      rows += (rows.empty() ? "[" : ",[") + (ts ? std::to_string(ts) : "null") + ",1]";
    Series s(R"({"name":"cpu","columns":["time","v"],"values":[)" + rows + "]}");
    auto p = f.player(80, 24, c.speed);
    auto frames = buildFrames(*p, s.row(), f.log.logger);
    p->totalFrames = static_cast<long long>(frames.size());
    std::thread t([&] { p->play(); });
    for (const auto& fr : frames) {
      Status fed = p->feedFrame(fr);
      EXPECT_TRUE(fed.ok()) << fed.error();
    }
    p->sem.close();
    t.join();
    EXPECT_EQ(f.clock->waits(), c.waits) << c.speed << " " << rows;
  }
}

TEST(Playback, QDuringAWaitEndsThePlaybackAndTheFeederLearnsIt) {
  for (const char* key : {"q", "\x03", ""}) {  // "": the terminal hangs up
    Fixture f;
    Series s(R"({"name":"cpu","columns":["v","time"],"values":[)" + [&] {
      std::string v;
      for (int i = 0; i < 10; ++i)
        v += (i ? ",[" : "[") + std::to_string(i) + "," + std::to_string((i + 1) * 10000) + "]";
      return v;
    }() + "]}");
    auto p = f.player();
    auto frames = buildFrames(*p, s.row(), f.log.logger);
    p->totalFrames = 10;
    // The second frame waits 10 s: the key comes 5 s into the playback.
    f.clock->at(5s, [&] {
      if (*key)
        f.shared.press(key);
      else
        f.shared.hangUp();
    });
    std::thread t([&] { p->play(); });
    Status failure;
    std::size_t fed = 0;
    std::thread feeder([&] {
      for (; fed < frames.size(); ++fed)
        if (!(failure = p->feedFrame(frames[fed]))) break;
    });
    feeder.join();
    p->sem.close();
    t.join();
    EXPECT_EQ(failure.error(), "player exit");
    EXPECT_EQ(fed, 2u);  // the third frame was never taken
    EXPECT_EQ(f.clock->waits(), (Waits{100ms, 10s}));
    EXPECT_EQ(f.clock->elapsed(), 5s);
    if (*key) {
      EXPECT_TRUE(f.logged("DEBUG\tplayer cpu exit during playing"));
    }
  }
}

TEST(Playback, OtherKeysCutTheWaitShort) {
  Fixture f;
  Series s(R"({"name":"cpu","columns":["v","time"],"values":[[1,10000],[2,20000],[3,30000]]})");
  auto p = f.player();
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->totalFrames = 3;
  f.clock->at(5s, [&] { f.shared.press("x"); });  // in frame 2's 10 s wait
  std::thread t([&] { p->play(); });
  std::thread feeder([&] {
    for (const auto& fr : frames) {
      Status fed = p->feedFrame(fr);
      EXPECT_TRUE(fed.ok()) << fed.error();
    }
  });
  feeder.join();
  p->sem.close();
  t.join();
  // Frame 3's wait is measured from frame 1's stamp: the skipped wait did not move it.
  EXPECT_EQ(f.clock->waits(), (Waits{100ms, 10s, 20s}));
  bool sawFrame3 = false;
  std::lock_guard lk(f.shared.mu);
  for (const auto& screen : f.shared.shown)
    if (screen[0].find("(S: 20s)") != std::string::npos &&
        screen[0].find("3/3") != std::string::npos)
      sawFrame3 = true;
  EXPECT_TRUE(sawFrame3);
}

TEST(Playback, ResizeRedrawsTheSameLayoutClipped) {
  Fixture f;
  Series s(R"({"name":"c","columns":["v","time"],"values":[[1,10000],[2,20000]]})");
  auto p = f.player(60, 12);
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->totalFrames = 2;
  f.clock->at(5s, [&] { f.shared.press("r"); });  // in frame 2's 10 s wait: becomes 40x10
  std::thread t([&] { p->play(); });
  std::thread feeder([&] {
    for (const auto& fr : frames) {
      Status fed = p->feedFrame(fr);
      EXPECT_TRUE(fed.ok()) << fed.error();
    }
  });
  ASSERT_TRUE(f.shared.waitShown(5));
  f.shared.press("q");  // outside a wait: ends the event loop
  feeder.join();
  p->sem.close();
  t.join();
  std::lock_guard lk(f.shared.mu);
  const auto& after = f.shared.shown[4];
  ASSERT_EQ(after.size(), 10u);
  EXPECT_EQ(after[0].size(), 40u);
  EXPECT_EQ(after[0].substr(0, 3), "+-c");
  EXPECT_EQ(after[9].find('+'), std::string::npos);  // the old bottom border is off screen
}

TEST(Playback, AScreenThatCannotStartFailsEveryHandOverWithPlayerExited) {
  // The player fails before the feeder offers.
  {
    Fixture f;
    auto p = f.player(80, 24, 1, "cpu", "start terminal screen failed: no terminal");
    std::thread t([&] { p->play(); });
    t.join();
    PlayData frame;
    EXPECT_EQ(p->feedFrame(frame).error(), "player exited");
    EXPECT_TRUE(f.logged("ERROR\tstart terminal screen failed: no terminal"));
  }
  // The feeder is already offering when the player fails.
  {
    Fixture f;
    auto p = f.player(80, 24, 1, "cpu", "start terminal screen failed: no terminal");
    PlayData frame;
    Status failure;
    std::thread feeder([&] { failure = p->feedFrame(frame); });
    struct pollfd offered {
      p->feedQueue.offerFd(), POLLIN, 0
    };
    ASSERT_EQ(::poll(&offered, 1, -1), 1);  // the frame is on offer
    std::thread t([&] { p->play(); });
    t.join();
    feeder.join();
    EXPECT_EQ(failure.error(), "player exited");
  }
}

// A screen whose drawing fails from the n-th canvas on.
struct Throwing final : tui::Screen {
  FakeScreen::Shared& s;
  int failFrom;
  int shows = 0;
  Throwing(FakeScreen::Shared& sh, int n) : s(sh), failFrom(n) {}
  Status start() override { return {}; }
  void stop() override {
    std::lock_guard lk(s.mu);
    s.stopped = true;
  }
  int width() const override { return 10; }
  int height() const override { return 5; }
  const tui::Glyphs& glyphs() const override { return tui::asciiGlyphs(); }
  void show(const tui::Canvas&) override {
    if (++shows >= failFrom) throw Error("drawing failed");
  }
  std::vector<int> eventFds() const override { return {}; }
  void readEvents(std::vector<std::string>&) override {}
};

TEST(Playback, AFailureWhileDrawingIsLoggedAndThePlaybackEndsInOrder) {
  for (int failFrom : {1, 2}) {  // the first drawing, or the first frame's
    Fixture f;
    Series s(R"({"name":"cpu","columns":["v","w"],"values":[[1,2],[3,4]]})");
    auto player = f.player(std::make_unique<Throwing>(f.shared, failFrom), 1, "cpu");
    Player& p = *player;
    auto frames = buildFrames(p, s.row(), f.log.logger);
    std::thread t([&] { p.play(); });
    Status failure;
    for (const auto& fr : frames)
      if (!(failure = p.feedFrame(fr))) break;
    t.join();
    EXPECT_EQ(failure.error(), "player exit") << failFrom;
    EXPECT_TRUE(p.sem.closed());
    EXPECT_TRUE(f.shared.stopped);
    bool panicLogged = false;
    for (const auto& l : f.log.lines())
      if (l.rfind("ERROR\tplayer cpu exit. panic stack: #", 0) == 0) panicLogged = true;
    EXPECT_TRUE(panicLogged) << f.log.all();
  }
}

}  // namespace
}  // namespace korq::player
