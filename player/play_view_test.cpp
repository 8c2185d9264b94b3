/*
 * Checks the play view from a JSON reply down to the canvases shown, without a terminal and
 * without real waiting. Frames are compared as text built from the same frameValues() the player
 * draws from, and whole playbacks run on a fake screen and a fake clock. The player still runs on
 * its own thread, so what the screen records is read under its lock.
 */
#include "player/play_view.h"

#include <gtest/gtest.h>

#include "player/fake_clock.h"
#include "player/fake_screen.h"
#include "tests/support/view_fixture.h"

namespace korq::player {
namespace {

using testing::FakeScreen;

// Owns the parsed reply, since get() and series() return references into it; the object has to
// outlive the frames built from it.
struct Result {
  QueryReply reply;
  explicit Result(const std::string& result) {
    auto read = readQueryReply("{\"content\":[" + result + "]}", reply);
    EXPECT_TRUE(read.ok()) << read.error();
  }
  const QueryResult& get() const { return reply.content->at(0); }
  const SeriesRow& series(std::size_t i = 0) const { return get().series->at(i); }
};

// Frames as text: "ts name=value ..." in name order, numbers with %g.
std::vector<std::string> framesText(const Player& p, const std::vector<PlayData>& frames,
                                    const log::Logger& log) {
  std::vector<std::string> out;
  for (const PlayData& f : frames) {
    std::vector<std::optional<Value>> values;
    frameValues(p.columns, f, log, values);
    std::vector<std::pair<std::string, std::string>> named;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // An empty slot is a column without a number or a text in this row, and it leaves no trace
      // in the line.
      if (!values[i]) continue;
      std::string v;
      if (const double* d = std::get_if<double>(&*values[i]))
        v = fmt::format("{}", *d);
      else
        v = "'" + std::string(std::get<std::string_view>(*values[i])) + "'";
      named.emplace_back(p.columns.names[i], v);
    }
    std::sort(named.begin(), named.end());
    std::string line = std::to_string(f.ts);
    for (const auto& [n, v] : named) line += " " + n + "=" + v;
    out.push_back(line);
  }
  return out;
}

using Lines = std::vector<std::string>;

// Each case goes through buildFrames() and back to text. In the one with other kinds, the row
// [null,{},"x"] keeps the stamp 5 of the row before and has only b, and ["t",1] keeps 5 too
// because its time is a text. With the repeated name, [3,null] gives 3, as a null does not
// overwrite the earlier cell.
TEST(Frames, BuiltFromTheCellsByColumn) {
  struct Case {
    const char* name;
    const char* series;
    Lines frames;
    Lines sparklines;  // in creation order, with their colour
    Lines lists;
  } cases[] = {
      {"numbers, texts and a time",
       R"({"columns":["time","cpu","host"],"values":[[1000.9,0.5,"a"],[2000,1,"b"]]})",
       {"1000 cpu=0.5 host='a'", "2000 cpu=1 host='b'"},
       {"cpu:1"},
       {"host"}},
      {"a null first, a number later: the sparkline is made at the number",
       R"({"columns":["mem","cpu"],"values":[[null,1],[2,3]]})",
       {"0 cpu=1", "0 cpu=3 mem=2"},
       {"cpu:1", "mem:2"},
       {}},
      {"other kinds are left out; a missing time keeps the stamp before",
       R"({"columns":["time","a","b"],"values":[[5,true,[1]],[null,{},"x"],["t",1],[7]]})",
       {"5", "5 b='x'", "5 a=1", "7"},
       {"a:1"},
       {"b"}},
      {"a column that is both numeric and text",
       R"({"columns":["v","x"],"values":[[1,0],["up",0]]})",
       {"0 v=1 x=0", "0 v='up' x=0"},
       {"v:1", "x:2"},
       {"v"}},
      {"a repeated name: the last value of that name",
       R"({"columns":["v","v"],"values":[[1,2],[3,null]]})",
       {"0 v=2", "0 v=3"},
       {"v:1"},
       {}},
      {"no columns", R"({"columns":[],"values":[[1],[2]]})", {"0", "0"}, {}, {}},
      {"no rows", R"({"columns":["time","cpu"],"values":[]})", {}, {}, {}},
      {"numbers beyond a double",
       R"({"columns":["time","v"],"values":[[1E400,1E400]]})",
       {"9223372036854775807 v=1.7976931348623157e+308"},
       {"v:1"},
       {}},
  };
  for (const Case& c : cases) {
    FakeScreen::Shared shared;
    korq::testing::CaptureLog log;
    // The player only collects columns here; play() is not called, so no second thread runs and
    // the screen is never started.
    Player p("s", std::make_unique<FakeScreen>(shared, 80, 24), 1, log.logger);
    Result r("{\"series\":[" + std::string(c.series) + "]}");
    auto frames = buildFrames(p, r.series(), log.logger);
    EXPECT_EQ(framesText(p, frames, log.logger), c.frames) << c.name;
    Lines lines;
    std::vector<std::pair<int, std::string>> byColour;
    for (const auto& [name, s] : p.sparklines)
      lines.push_back(name + ":" + std::to_string(s->lineStyle.fg));
    // The map gives the sparklines by name, but the colour number grows with creation. Sorting on
    // the text from the colon on restores the creation order, which holds while the numbers have
    // one digit.
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
      return a.substr(a.find(':')) < b.substr(b.find(':'));
    });
    EXPECT_EQ(lines, c.sparklines) << c.name;
    EXPECT_EQ(Lines(p.lists.begin(), p.lists.end()), c.lists) << c.name;
  }
}

struct PlayFixture : korq::testing::ViewFixture {
  // Without this key the player would hold the last row for good: that wait has no deadline, and
  // the fake clock blocks in it until a descriptor is ready.
  PlayFixture() { shared.keyAtEnd = true; }
  FakeScreen::Shared shared;
  std::string failure;
  PlayContext play{ctx, [this] { return std::make_unique<FakeScreen>(shared, 100, 10, failure); },
                   [] { return std::make_unique<testing::FakeClock>(); }};
};

// The one-column series goes to the list and never reaches a player, so the canvases all belong to
// cpu. Its title ends in 2/2 once the second row is on the screen.
TEST(PlayView, OneColumnSeriesAreListedThenOthersPlayedThenAnEmptyLine) {
  PlayFixture f;
  f.settings.playSpeed = 8;
  Result r(R"({"series":[{"columns":["name"],"values":[["a"],["b"],[],["a"],[3]]},
      {"name":"cpu","columns":["time","v"],"values":[[1000,1],[1001,2]]}]})");
  playShow(f.play, r.get());
  EXPECT_EQ(f.take(), "<unknown>\n-------------------\na\nb\na\n3\n\n");
  EXPECT_EQ(f.learned, (std::vector<std::string>{"a", "b"}));
  std::lock_guard lk(f.shared.mu);
  EXPECT_TRUE(f.shared.stopped);
  ASSERT_FALSE(f.shared.shown.empty());
  EXPECT_NE(f.shared.shown.back()[0].find("2/2"), std::string::npos);
  auto lines = f.log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DEBUG\tcpu columns: 2, values: 2"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DEBUG\tfeed 1th frame to cpu..."), lines.end());
}

// The failed start closes the queue. Whether that happens before the first offer or during it,
// feedFrame() fails with the same text, so the expected warning does not depend on which thread is
// faster.
TEST(PlayView, AScreenThatCannotStartShowsOnlyTheEmptyLine) {
  PlayFixture f;
  f.failure = "start terminal screen failed: standard output is not a terminal";
  Result r(R"({"series":[{"name":"cpu","columns":["time","v"],"values":[[1000,1],[2000,2]]}]})");
  playShow(f.play, r.get());
  EXPECT_EQ(f.take(), "\n");
  auto lines = f.log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR\t" + f.failure), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "WARN\tplayer exited"), lines.end());
}

TEST(PlayView, TagsInOrderARepeatedKeyKeepsItsPlaceAndItsLastValue) {
  struct Case {
    const char* tags;
    const char* text;
  } cases[] = {
      {R"("tags":{"host":"web1","os":"linux"})", "host=web1 os=linux"},
      {R"("tags":{"z":"1","a":"2","z":"3"})", "z=3 a=2"},
      {R"("tags":{"k":null,"e":""})", "k= e="},
      {R"("tags":{})", ""},
      {R"("tags":null)", ""},
      {R"("name":"x")", ""},
  };
  for (const Case& c : cases) {
    Result r(std::string(R"({"series":[{)") + c.tags + R"(,"columns":["a","b"]}]})");
    EXPECT_EQ(tagsText(r.series()), c.text) << c.tags;
  }
}

// + in the first series: the second starts at that speed; the shell's setting stays.
TEST(PlayView, ASpeedChangedByAKeyCarriesOnToTheNextSeries) {
  PlayFixture f;
  int clocks = 0;
  f.play.newClock = [&] {
    auto clock = std::make_unique<testing::FakeClock>();
    // Only the first clock has a script, so the speed of 2 in the second series can come from
    // nowhere but the context. The key falls into the wait after the first row.
    if (clocks++ == 0) clock->at(std::chrono::milliseconds(50), [&] { f.shared.press("+"); });
    return clock;
  };
  Result r(R"({"series":[{"name":"a","columns":["time","v"],"values":[[1000,1],[2000,2]]},
      {"name":"b","columns":["time","v"],"values":[[1000,1],[2000,2]]}]})");
  playShow(f.play, r.get());
  EXPECT_EQ(f.take(), "\n\n");
  EXPECT_EQ(f.play.speed, 2);
  EXPECT_EQ(f.settings.playSpeed, 1);
  std::lock_guard lk(f.shared.mu);
  ASSERT_FALSE(f.shared.shown.empty());
  // The second row lies 1000 ms after the first, and 1000 / 2.00 makes the 500ms in the title.
  EXPECT_NE(f.shared.shown.back()[0].find("b fields - 2.00X(S: 500ms)"), std::string::npos)
      << f.shared.shown.back()[0];
}

// An empty list and an absent one take different ways out of playShow(): a loop that does not run,
// and the early return.
TEST(PlayView, NoSeriesPrintsNothing) {
  PlayFixture f;
  Result r(R"({"series":[]})");
  playShow(f.play, r.get());
  Result n(R"({})");
  playShow(f.play, n.get());
  EXPECT_EQ(f.take(), "");
}

}  // namespace
}  // namespace korq::player
