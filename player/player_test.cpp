#include "player/player.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <functional>
#include <limits>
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

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    const std::size_t end = s.find(sep, at);
    out.push_back(s.substr(at, end - at));
    if (end == std::string_view::npos) return out;
    at = end + 1;
  }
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

// The rows of a series: "[time,v1,v2...]" for each stamp, with values from values(i).
std::string rowsOf(const std::vector<std::int64_t>& stamps,
                   const std::function<std::string(std::size_t)>& values) {
  std::string rows;
  for (std::size_t i = 0; i < stamps.size(); ++i)
    rows += (i ? ",[" : "[") + (stamps[i] ? std::to_string(stamps[i]) : "null") + "," +
            values(i) + "]";
  return rows;
}

// Plays frames on the calling thread as the event loop would: each frame rendered in turn
// until the playback ends; the signal closes once the last one is taken, as the feeder's does.
void playHere(Player& p, const std::vector<PlayData>& frames) {
  p.totalFrames = static_cast<long long>(frames.size());
  p.setupScreen();
  p.setupGrid();
  for (const PlayData& fr : frames) {
    if (p.sem.closed()) break;
    if (&fr == &frames.back()) p.sem.close();
    p.render(fr);
  }
}

TEST(Player, LayoutShareAndWidth) {
  struct Case {
    std::vector<std::string> numeric, text;
    int w, h;
    double ratio;
    int maxElem;
    std::vector<tui::Grid::Placed> places;  // over every row but the footer's
  } cases[] = {
      {{"cpu"}, {"host"}, 80, 24, 0.5, 40, {{0, {0, 0, 40, 23}}, {1, {40, 0, 40, 11}}}},
      {{"cpu"}, {"host"}, 81, 24, 0.5, 40, {{0, {0, 0, 40, 23}}, {1, {40, 0, 41, 11}}}},
      {{"cpu"}, {}, 80, 24, 1.0, 80, {{0, {0, 0, 80, 23}}}},
      {{}, {"host"}, 80, 24, 1.0, 80, {{1, {0, 0, 80, 23}}}},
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

TEST(Player, LayoutForEachSize) {
  tui::Grid both;
  both.set({tui::Grid::row(1.0, {tui::Grid::column(0.5, 0), tui::Grid::row(0.5, 1)})});
  struct Case {
    int w, h;
    bool tooSmall;
    int maxElem;
    std::vector<tui::Grid::Placed> places;
    tui::Rect footer;
  } cases[] = {
      {80, 24, false, 40, {{0, {0, 0, 40, 23}}, {1, {40, 0, 40, 11}}}, {0, 23, 80, 1}},
      {120, 40, false, 60, {{0, {0, 0, 60, 39}}, {1, {60, 0, 60, 19}}}, {0, 39, 120, 1}},
      {12, 5, false, 6, {{0, {0, 0, 6, 4}}, {1, {6, 0, 6, 2}}}, {0, 4, 12, 1}},
      {80, 5, false, 40, {{0, {0, 0, 40, 4}}, {1, {40, 0, 40, 2}}}, {0, 4, 80, 1}},
      {10, 4, false, 5, {{0, {0, 0, 5, 3}}, {1, {5, 0, 5, 1}}}, {0, 3, 10, 1}},
      {9, 24, true, 4, {}, {}},
      {80, 3, true, 40, {}, {}},
      {0, 0, true, 0, {}, {}},
  };
  for (const Case& c : cases) {
    const ScreenLayout l = layoutScreen(both, c.w, c.h, 0.5);
    EXPECT_EQ(l.tooSmall, c.tooSmall) << c.w << "x" << c.h;
    EXPECT_EQ(l.maxElem, c.maxElem) << c.w << "x" << c.h;
    EXPECT_EQ(l.places, c.places) << c.w << "x" << c.h;
    EXPECT_EQ(l.footer, c.footer) << c.w << "x" << c.h;
  }
}

// 150 rows shown, then the terminal is resized again and again while the last row is held:
// each size gets its own layout at once, and the sparkline keeps the last maxElem values of
// the rows shown, more again when the screen grows.
TEST(Player, EveryResizeRelayoutsAndKeepsTheValuesShown) {
  Fixture f;
  std::vector<std::int64_t> stamps;
  for (int i = 1; i <= 150; ++i) stamps.push_back(i * 1000);
  Series s(R"({"name":"s","columns":["time","v","host"],"values":[)" +
           rowsOf(stamps, [](std::size_t i) { return std::to_string(i + 1) + ",\"h\""; }) +
           "]}");
  auto p = f.player(80, 24, 8, "s");
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  struct Step {
    int w, h;
    int maxElem;
    std::string footer;  // how the last row begins
  } steps[] = {
      {120, 40, 60, "end 150/150"},
      {60, 15, 30, "end 150/150"},
      {12, 5, 6, "end 150/150"},
      {8, 3, 4, "too smal"},  // too small: the one line, its short form cut
      {100, 30, 50, "end 150/150"},
  };
  struct Seen {
    int maxElem;
    std::deque<double> values;
    std::vector<std::string> screen;
  };
  std::vector<Seen> seen;
  f.clock->runScriptWhenIdle();
  auto look = [&] {
    std::lock_guard lk(f.shared.mu);
    seen.push_back({p->maxElem, p->sparklines.at("v")->values, f.shared.shown.back()});
  };
  std::chrono::milliseconds at = 150 * 200ms;  // past the end of the playback
  for (const Step& st : steps) {
    f.clock->at(at, [&, st] {
      f.shared.sizes.emplace_back(st.w, st.h);
      f.shared.press("r");
    });
    f.clock->at(at + 1ms, look);
    at += 10ms;
  }
  f.clock->at(at, [&] { f.shared.press("x"); });
  playHere(*p, frames);
  ASSERT_EQ(seen.size(), std::size(steps));
  for (std::size_t k = 0; k < seen.size(); ++k) {
    const Step& st = steps[k];
    EXPECT_EQ(seen[k].maxElem, st.maxElem) << st.w << "x" << st.h;
    std::deque<double> want;
    for (int v = 150 - st.maxElem + 1; v <= 150; ++v) want.push_back(v);
    EXPECT_EQ(seen[k].values, want) << st.w << "x" << st.h;
    const auto& screen = seen[k].screen;
    ASSERT_EQ(static_cast<int>(screen.size()), st.h) << st.w << "x" << st.h;
    for (const std::string& row : screen) EXPECT_EQ(static_cast<int>(row.size()), st.w) << row;
    const std::string& last = st.h > 3 ? screen.back() : screen.front();
    EXPECT_EQ(last.substr(0, st.footer.size()), st.footer) << st.w << "x" << st.h;
  }
  // At 100x30 the group is the left half over 29 rows, the list the upper right quarter.
  const auto& big = seen.back().screen;
  EXPECT_EQ(big[0].substr(0, 4), "+-s ");
  EXPECT_EQ(big[0][49], '+');
  EXPECT_EQ(big[28][0], '+');
  EXPECT_EQ(big[0].substr(50, 8), "+-s info");
  EXPECT_EQ(big[13][50], '+');
  EXPECT_EQ(big[14].substr(50), std::string(50, ' '));
  EXPECT_TRUE(f.logged("DEBUG\twidth:height: 12:5, max elem: 6"));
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

TEST(Player, ApplyKeepsMaxElemValuesAndSortsTheListRows) {
  Fixture f;
  Series s(R"({"name":"s","columns":["time","cpu","host","os"],"values":[
      [1000,1,"web1","linux"],[2000,2,"web2","bsd"],[3000,3,"web3",null],[4000,4.5,"b",1]]})");
  auto p = f.player(4, 24, 1.0, "s");  // both kinds: maxElem 2
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->totalFrames = static_cast<long long>(frames.size());
  p->setupScreen();
  p->setupGrid();
  for (const auto& fr : frames) p->apply(fr);
  const tui::Sparkline& cpu = *p->sparklines.at("cpu");
  EXPECT_EQ(cpu.values, (std::deque<double>{3, 4.5}));
  EXPECT_EQ(cpu.title, "cpu - 4.500");
  EXPECT_EQ(cpu.notes, (std::vector<std::string>{"min 3.000", "max 4.500", "avg 3.750"}));
  EXPECT_EQ(p->listGroup->rows, (std::vector<std::string>{"host: b"}));
  EXPECT_EQ(p->curFrames, 4);
  EXPECT_EQ(p->sparklineGroup->title.substr(0, 28), "s fields - 1.00X(S: 100ms) (");
  EXPECT_EQ(p->sparklineGroup->title.substr(p->sparklineGroup->title.size() - 5), ") 4/4");
  EXPECT_EQ(p->prevts, 0);  // no wait ran to its end
}

TEST(Player, MinMaxAndAverageOfTheValuesKept) {
  using Notes = std::vector<std::string>;
  const std::string huge = fmt::format("{:.3f}", std::numeric_limits<double>::max());
  struct Case {
    const char* cells;  // the column's cells, oldest first
    int width;          // numeric only: maxElem is the width
    Notes notes;
    const char* title;
  } cases[] = {
      {"null,2,null,4,9", 3, {"min 2.000", "max 9.000", "avg 5.000"}, "v - 9.000"},
      {"null,7,null", 10, {"min 7.000", "max 7.000", "avg 7.000"}, "v - 7.000"},  // one value
      {"10,-1,3", 2, {"min -1.000", "max 3.000", "avg 1.000"}, "v - 3.000"},  // 10 dropped
      {"null,null", 10, {}, "v"},  // never a number: the sparkline came from another row
      {"1E400,1E400", 10, {"min " + huge, "max " + huge, "avg " + huge}, nullptr},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::string rows = "[1,1]";  // w gets a number in the first row, so v is not the only one
    for (std::string_view cell : split(c.cells, ',')) rows += ",[" + std::string(cell) + ",1]";
    Series s(R"({"name":"s","columns":["v","w"],"values":[)" + rows + "]}");
    auto p = f.player(c.width, 24, 1.0, "s");
    auto frames = buildFrames(*p, s.row(), f.log.logger);
    if (!p->sparklines.count("v")) p->addSparkline("v");
    p->setupScreen();
    p->setupGrid();
    for (std::size_t k = 1; k < frames.size(); ++k) p->apply(frames[k]);
    const tui::Sparkline& v = *p->sparklines.at("v");
    EXPECT_EQ(v.notes, c.notes) << c.cells;
    if (c.title) {
      EXPECT_EQ(v.title, c.title) << c.cells;
    }
    // Stepping to the same row from elsewhere finds the same values again.
    p->viewRow(0);
    p->viewRow(frames.size() - 2);
    EXPECT_EQ(v.notes, c.notes) << c.cells;
  }
}

// Row k shows each sparkline's last maxElem numbers up to k, however far back they are, and
// the same whichever way the row was reached.
TEST(Player, ViewRowTakesTheValuesOfEachSparklineUpToThatRow) {
  Fixture f;
  std::string rows;
  for (int i = 0; i < 1000; ++i) {
    const bool sparse = i == 0 || i == 300 || i == 700 || i == 999;
    rows += (i ? ",[" : "[") + std::to_string(i) + "," + (sparse ? std::to_string(i) : "null") +
            "]";
  }
  Series s(R"({"name":"s","columns":["d","s"],"values":[)" + rows + "]}");
  auto p = f.player(3, 24, 1.0, "s");  // maxElem 3
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->setupScreen();
  p->setupGrid();
  for (const auto& fr : frames) p->apply(fr);
  using Values = std::deque<double>;
  struct Case {
    std::size_t k;
    Values dense, sparse;
    const char* title;
  } cases[] = {
      {998, {996, 997, 998}, {0, 300, 700}, "s - 700.000"},
      {999, {997, 998, 999}, {300, 700, 999}, "s - 999.000"},
      {650, {648, 649, 650}, {0, 300}, "s - 300.000"},
      {299, {297, 298, 299}, {0}, "s - 0.000"},
      {300, {298, 299, 300}, {0, 300}, "s - 300.000"},
      {1, {0, 1}, {0}, "s - 0.000"},
      {0, {0}, {0}, "s - 0.000"},
  };
  for (const Case& c : cases) {
    p->viewRow(c.k);
    EXPECT_EQ(p->sparklines.at("d")->values, c.dense) << c.k;
    EXPECT_EQ(p->sparklines.at("s")->values, c.sparse) << c.k;
    EXPECT_EQ(p->sparklines.at("s")->title, c.title) << c.k;
    EXPECT_EQ(p->rowOnScreen(), c.k);
  }
}

TEST(Player, TitleShowsSpeedWaitLocalTimeAndCounter) {
  Fixture f;
  Series s(
      R"({"name":"net","columns":["time","rx"],"values":[[1619346494000,1],[1619346495000,2]]})");
  auto p = f.player(80, 24, 8, "net");
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  p->totalFrames = 3;
  p->setupScreen();
  p->setupGrid();
  p->render(frames[0]);  // waits its 100 ms out
  EXPECT_EQ(p->sparklineGroup->title, "net fields - 8.00X(S: 100ms) (2021-04-25 10:28:14 +0000 UTC) 1/3");
  EXPECT_EQ(p->prevts, 1619346494000);
  EXPECT_EQ(f.clock->elapsed(), 100ms);
  p->sem.close();
  p->render(frames[1]);
  EXPECT_EQ(p->sparklineGroup->title, "net fields - 8.00X(S: 125ms) (2021-04-25 10:28:15 +0000 UTC) 2/3");
  EXPECT_EQ(f.clock->waits(), (Waits{100ms, 125ms}));
  EXPECT_EQ(f.clock->elapsed(), 100ms);  // the closed signal ended the second wait at once
  EXPECT_EQ(p->prevts, 1619346494000);
}

TEST(Player, TagsNameTheSeriesAboveTheListOrBeforeTheGroupTitle) {
  struct Case {
    const char* columns;
    const char* row;
    std::vector<std::string> top;  // the screen's first two rows
  } cases[] = {
      {R"(["time","v","state"])", R"([1000,1,"up"])",
       {"+-s fields - 1.00X-++-s info-----------+",
        "|v - 1.000         ||host=web1 os=linux|"}},
      // The notes that fit: avg does not.
      {R"(["time","v"])", R"([1000,1])",
       {"+-host=web1 os=linux | s fields - 1.00-+", "|v - 1.000  min 1.000 max 1.000        |"}},
      {R"(["time","state"])", R"([1000,"up"])",
       {"+-s info-------------------------------+", "|host=web1 os=linux                    |"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    Series s(std::string(R"({"name":"s","tags":{"host":"web1","os":"linux"},"columns":)") +
             c.columns + R"(,"values":[)" + c.row + "]}");
    auto p = f.player(40, 8, 1.0, "s");
    auto frames = buildFrames(*p, s.row(), f.log.logger);
    p->tags = tagsText(s.row());
    p->totalFrames = 2;
    p->setupScreen();
    p->setupGrid();
    p->apply(frames[0]);
    tui::Canvas canvas(40, 8);
    p->compose(canvas);
    EXPECT_EQ(canvas.rowText(0), c.top[0]) << c.columns;
    EXPECT_EQ(canvas.rowText(1), c.top[1]) << c.columns;
  }
}

// Plays frames on a player thread fed from this one, as the play view does; once every frame
// is handed over, a key lets the held last row go.
void playThreaded(Fixture& f, Player& p, const std::vector<PlayData>& frames) {
  p.totalFrames = static_cast<long long>(frames.size());
  std::thread t([&] { p.play(); });
  for (const auto& fr : frames) {
    Status fed = p.feedFrame(fr);
    EXPECT_TRUE(fed.ok()) << fed.error();
    if (!fed) break;
  }
  p.sem.close();
  f.shared.press("x");
  t.join();
}

TEST(Playback, AllFramesPlayedTheLastHeldThenTheScreenIsGivenBack) {
  Fixture f;
  Series s(R"({"name":"cpu","columns":["time","v","host"],"values":[[1000,1,"a"],[1010,2,"b"]]})");
  auto p = f.player(20, 7);
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  playThreaded(f, *p, frames);
  EXPECT_EQ(f.clock->waits(), (Waits{100ms}));  // the last row waits for a key, not a time
  std::lock_guard lk(f.shared.mu);
  EXPECT_TRUE(f.shared.stopped);
  ASSERT_GE(f.shared.shown.size(), 3u);  // the empty screen, then each frame at least once
  EXPECT_EQ(f.shared.shown[0],
            (std::vector<std::string>{"+--------++-cpu in-+", "|v       ||        |",
                                      "|        |+--------+", "|        |          ",
                                      "|        |          ", "+--------+          ",
                                      "0/2 | 1x            "}));
  EXPECT_EQ(f.shared.shown.back()[1], "|v - 2.00||host: b |");
  EXPECT_EQ(f.shared.shown.back()[6], "end 2/2             ");
  EXPECT_TRUE(f.logged("DEBUG\tsparklines: 1, lists: 1"));
  EXPECT_TRUE(
      f.logged("DEBUG\tfeed frame &player.playData{data:map[string]interface {}{\"host\":\"a\", "
               "\"v\":1}, ts:1000}"));
}

TEST(Playback, EachWaitIsMeasuredFromTheRowBefore) {
  struct Case {
    double speed;
    std::vector<std::int64_t> stamps;  // 0: the row has no time; the last row is held
    Waits waits;
  } cases[] = {
      {1, {1000, 2000, 2005, 62000, 62000, 92000, 1}, {100ms, 1s, 5ms, 1s, 100ms, 30s}},
      {4, {1000, 2000, 3000, 1}, {100ms, 250ms, 250ms}},
      {0.1, {1000, 2000, 1}, {100ms, 10s}},
      {8, {1000, 1005, 1000, 1}, {100ms, 100ms, 100ms}},  // under 1 ms apart at this speed
      {1, {0, 0, 0, 0}, {100ms, 100ms, 100ms}},
  };
  for (const Case& c : cases) {
    Fixture f;
    const std::string rows = rowsOf(c.stamps, [](std::size_t) { return "1"; });
    Series s(R"({"name":"cpu","columns":["time","v"],"values":[)" + rows + "]}");
    auto p = f.player(80, 24, c.speed);
    auto frames = buildFrames(*p, s.row(), f.log.logger);
    playThreaded(f, *p, frames);
    EXPECT_EQ(f.clock->waits(), c.waits) << c.speed << " " << rows;
  }
}

// A wait cut short by a key or a resize moves the stamp like one that ran out: the next wait
// is the gap to the next row divided by the speed, never the sum of the gaps skipped.
TEST(Playback, CutShortWaitsPaceTheNextRowFromTheRowCutShort) {
  struct Key {
    std::chrono::milliseconds at;
    const char* key;
  };
  struct Case {
    const char* name;
    double speed;
    std::vector<std::int64_t> stamps;
    std::vector<Key> keys;
    Waits waits;
  } cases[] = {
      {"three quick keys at 0.1x", 0.1, {1000, 2000, 3000, 4000, 5000},
       {{150ms, "x"}, {200ms, "x"}, {250ms, "x"}, {300ms, "x"}},
       {100ms, 10s, 10s, 10s}},
      {"a resize", 1, {1000, 2000, 3000, 4000}, {{500ms, "r"}, {10s, "x"}}, {100ms, 1s, 1s}},
      {"a click", 1, {1000, 3000, 4000, 5000}, {{500ms, "M"}, {10s, "x"}}, {100ms, 2s, 1s}},
      {"no keys", 1, {1000, 2000, 4000, 5000}, {{10s, "x"}}, {100ms, 1s, 2s}},
  };
  for (const Case& c : cases) {
    Fixture f;
    Series s(R"({"name":"cpu","columns":["time","v"],"values":[)" +
             rowsOf(c.stamps, [](std::size_t) { return "1"; }) + "]}");
    auto p = f.player(80, 24, c.speed);
    auto frames = buildFrames(*p, s.row(), f.log.logger);
    f.clock->runScriptWhenIdle();
    for (const Key& k : c.keys) f.clock->at(k.at, [&f, k] { f.shared.press(k.key); });
    playHere(*p, frames);
    EXPECT_EQ(f.clock->waits(), c.waits) << c.name;
    EXPECT_EQ(p->curFrames, static_cast<long long>(c.stamps.size())) << c.name;
  }
}

// The first three items of the footer, the sparkline's title and the first list row of each
// screen shown, a screen like the one before left out.
std::vector<std::string> watched(FakeScreen::Shared& shared) {
  std::vector<std::string> out;
  std::lock_guard lk(shared.mu);
  for (const auto& rows : shared.shown) {
    std::vector<std::string_view> items = split(rows.back(), '|');
    std::string line;
    for (std::size_t i = 0; i < 3 && i < items.size(); ++i)
      line += std::string(i ? "|" : "") + std::string(items[i]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const std::string& title = rows[1];  // "|v - 3.000  min ...|host: h3  |"
    line += " ; " + title.substr(1, title.find("  ") - 1);
    const std::size_t list = title.find("||");
    std::string row = list == std::string::npos ? "" : title.substr(list + 2);
    while (!row.empty() && (row.back() == ' ' || row.back() == '|')) row.pop_back();
    line += " ; " + row;
    if (out.empty() || out.back() != line) out.push_back(line);
  }
  return out;
}

TEST(Playback, PauseStepAndSpeedAsKeySequences) {
  Fixture f;
  std::vector<std::int64_t> stamps;
  for (int i = 1; i <= 10; ++i) stamps.push_back(i * 1000);
  Series s(R"({"name":"k","columns":["time","v","host"],"values":[)" +
           rowsOf(stamps, [](std::size_t i) {
             return std::to_string(i + 1) + ",\"h" + std::to_string(i + 1) + "\"";
           }) +
           "]}");
  auto p = f.player(100, 12, 1, "k");
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  std::vector<std::deque<double>> kept;
  auto keep = [&] { kept.push_back(p->sparklines.at("v")->values); };
  f.clock->runScriptWhenIdle();
  const std::pair<int, std::function<void()>> script[] = {
      // Rows come at 0, 100, 1100 and 2100 ms: the third is on screen from 1100.
      {1500, [&] { f.shared.press(" "); }},  // paused with 600 ms of its wait left
      {1600, [&] { f.shared.press("["); }},
      {1650, keep},
      {1700, [&] { f.shared.press("["); }},
      {1750, keep},
      {1800, [&] { f.shared.press("["); }},  // the first row: nothing before it
      {1900, [&] { f.shared.press("]"); }},
      {2000, [&] { f.shared.press("+"); }},  // 2x from the next wait on
      {2100, [&] { f.shared.press(" "); }},  // the rest of the wait: 600 ms
      {2150, keep},
      // Rows 4 and 5 at 2700 and 3200 ms, 500 ms each at 2x.
      {3400, [&] { f.shared.press(" "); }},
      {3500, [&] { f.shared.press("]"); }},  // on the newest row: the next row, still paused
      {3600, [&] { f.shared.press("-"); }},
      {3700, [&] { f.shared.press("x"); }},  // any other key: playing, the next row now
      {4000, [&] { f.shared.press("q"); }},
  };
  for (const auto& [ms, action] : script) f.clock->at(std::chrono::milliseconds(ms), action);
  playHere(*p, frames);
  EXPECT_EQ(watched(f.shared), (std::vector<std::string>{
                                   "1/10 | 1x | wait 100ms ; v - 1.000 ; host: h1",
                                   "2/10 | 1x | wait 1s ; v - 2.000 ; host: h2",
                                   "3/10 | 1x | wait 1s ; v - 3.000 ; host: h3",
                                   "3/10 | 1x | paused ; v - 3.000 ; host: h3",
                                   "2/10 | 1x | paused ; v - 2.000 ; host: h2",
                                   "1/10 | 1x | paused ; v - 1.000 ; host: h1",
                                   "2/10 | 1x | paused ; v - 2.000 ; host: h2",
                                   "2/10 | 2x | paused ; v - 2.000 ; host: h2",
                                   "3/10 | 2x | wait 1s ; v - 3.000 ; host: h3",
                                   "4/10 | 2x | wait 500ms ; v - 4.000 ; host: h4",
                                   "5/10 | 2x | wait 500ms ; v - 5.000 ; host: h5",
                                   "5/10 | 2x | paused ; v - 5.000 ; host: h5",
                                   "6/10 | 2x | paused ; v - 6.000 ; host: h6",
                                   "6/10 | 1x | paused ; v - 6.000 ; host: h6",
                                   "7/10 | 1x | wait 1s ; v - 7.000 ; host: h7",
                               }));
  EXPECT_EQ(kept, (std::vector<std::deque<double>>{{1, 2}, {1}, {1, 2, 3}}));
  EXPECT_EQ(f.clock->waits(), (Waits{100ms, 1s, 1s, 600ms, 500ms, 500ms, 1s}));
  EXPECT_TRUE(p->sem.closed());
  EXPECT_EQ(p->speed(), 1);
  EXPECT_TRUE(f.logged("DEBUG\tplayer k exit during playing"));
}

TEST(Playback, TheLastRowIsHeldUntilAKey) {
  for (const char* key : {"x", "+", "[", " ", "q"}) {
    Fixture f;
    Series s(R"({"name":"h","columns":["time","v"],"values":[[1000,1],[2000,2],[3000,3]]})");
    auto p = f.player(60, 10, 1, "h");
    auto frames = buildFrames(*p, s.row(), f.log.logger);
    f.clock->runScriptWhenIdle();
    // Neither the closed signal, a resize nor a suspension lets it go.
    f.clock->at(1min, [&] { f.shared.press("r"); });
    f.clock->at(2min, [&] { f.shared.press("\x1a"); });
    f.clock->at(3min, [&] { f.shared.press(key); });
    playHere(*p, frames);
    EXPECT_EQ(f.clock->elapsed(), 3min) << key;
    EXPECT_EQ(f.clock->waits(), (Waits{100ms, 1s})) << key;
    std::lock_guard lk(f.shared.mu);
    EXPECT_EQ(f.shared.suspended, 1) << key;
    const auto& last = f.shared.shown.back();
    ASSERT_EQ(last.size(), 10u) << key;  // 40x10 after the resize
    EXPECT_EQ(last.back(), "end 3/3 | any key: next                 ") << key;
    EXPECT_EQ(last[1].substr(0, 10), "|v - 3.000") << key;
  }
}

TEST(Playback, CtrlZSuspendsAndTheWaitGoesOnWithWhatWasLeft) {
  Fixture f;
  Series s(R"({"name":"z","columns":["time","v"],
      "values":[[10000,1],[20000,2],[30000,3],[40000,4]]})");
  auto p = f.player(60, 12, 1, "z");
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  f.clock->runScriptWhenIdle();
  f.clock->at(5100ms, [&] { f.shared.press("\x1a"); });  // 5 s into the second row's 10 s
  f.clock->at(100s, [&] { f.shared.press("x"); });
  std::size_t shownBefore = 0;
  f.clock->at(5100ms, [&] {
    std::lock_guard lk(f.shared.mu);
    shownBefore = f.shared.shown.size();
  });
  playHere(*p, frames);
  EXPECT_EQ(f.clock->waits(), (Waits{100ms, 10s, 5s, 10s}));
  std::lock_guard lk(f.shared.mu);
  EXPECT_EQ(f.shared.suspended, 1);
  ASSERT_GT(f.shared.shown.size(), shownBefore);
  EXPECT_EQ(f.shared.shown[shownBefore].back().substr(0, 4), "2/4 ");  // drawn again at once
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

TEST(Playback, AResizeDuringAWaitRelayoutsAtOnceAndEndsTheWait) {
  Fixture f;
  Series s(R"({"name":"c","columns":["v","time"],"values":[[1,10000],[2,20000],[3,30000]]})");
  auto p = f.player(60, 12);
  auto frames = buildFrames(*p, s.row(), f.log.logger);
  f.clock->runScriptWhenIdle();
  std::size_t shownBefore = 0;
  f.clock->at(5s, [&] {  // in frame 2's 10 s wait: becomes 40x10
    std::lock_guard lk(f.shared.mu);
    shownBefore = f.shared.shown.size();
    f.shared.press("r");
  });
  f.clock->at(1min, [&] { f.shared.press("x"); });
  playHere(*p, frames);
  EXPECT_EQ(f.clock->waits(), (Waits{100ms, 10s}));
  std::lock_guard lk(f.shared.mu);
  const auto& after = f.shared.shown.at(shownBefore);
  ASSERT_EQ(after.size(), 10u);
  EXPECT_EQ(after[0].size(), 40u);
  EXPECT_EQ(after[0].substr(0, 3), "+-c");
  EXPECT_EQ(after[0][39], '+');
  EXPECT_EQ(after[8], "+" + std::string(38, '-') + "+");
  EXPECT_EQ(after[9].substr(0, 4), "2/3 ");
  // The third row came at once and its wait measured from the second: 10 s, held.
  EXPECT_NE(f.shared.shown.back()[0].find("(S: 10s)"), std::string::npos);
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
  Status check() const override { return {}; }
  Status start() override { return {}; }
  void suspend() override {}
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
