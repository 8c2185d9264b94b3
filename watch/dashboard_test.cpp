#include "watch/dashboard.h"

#include <gtest/gtest.h>

#include "tests/support/capture_log.h"
#include "watch/dashboard_view.h"

namespace korq::watch {
namespace {

// One run's reply: series as JSON objects.
struct OneRun {
  QueryReply reply;
  explicit OneRun(const std::string& series) {
    EXPECT_TRUE(readQueryReply(R"({"content":[{"series":[)" + series + "]}]}", reply));
  }
};

std::string cpu(const std::string& host, const std::string& rows) {
  return R"({"name":"cpu","tags":{"host":")" + host +
         R"("},"columns":["time","idle","state"],"values":[)" + rows + "]}";
}

std::vector<double> valuesOf(const KeptSeries& s, std::size_t column = 0) {
  const auto& v = s.numbers.at(column).values;
  return {v.begin(), v.end()};
}

TEST(Dashboard, MergesOnlyNewerRowsPerSeries) {
  testing::CaptureLog log;
  Dashboard d;
  d.merge(*OneRun(cpu("a", R"([1000,1,"ok"],[2000,2,"ok"])")).reply.content, log.logger);
  // The next run overlaps the last: only the row after 2000 is new; b appears.
  d.merge(*OneRun(cpu("a", R"([1000,1,"ok"],[2000,2,"ok"],[3000,3,"busy"])") + "," +
                  cpu("b", R"([2000,7,"idle"])"))
               .reply.content,
          log.logger);
  ASSERT_EQ(d.series().size(), 2u);
  EXPECT_EQ(d.series()[0].title, "cpu host=a");
  EXPECT_EQ(valuesOf(d.series()[0]), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(d.series()[0].numbers[0].last, "3");
  EXPECT_EQ(d.series()[0].texts,
            (std::vector<std::pair<std::string, std::string>>{{"state", "busy"}}));
  EXPECT_EQ(valuesOf(d.series()[1]), std::vector<double>{7});

  // a disappears: kept, marked stale; it comes back with an older row (ignored) and a newer.
  d.merge(*OneRun(cpu("b", R"([3000,8,"idle"])")).reply.content, log.logger);
  EXPECT_TRUE(d.series()[0].stale);
  EXPECT_FALSE(d.series()[1].stale);
  d.merge(*OneRun(cpu("a", R"([2500,9,"ok"],[4000,4,"ok"])")).reply.content, log.logger);
  EXPECT_FALSE(d.series()[0].stale);
  EXPECT_TRUE(d.series()[1].stale);
  EXPECT_EQ(valuesOf(d.series()[0]), (std::vector<double>{1, 2, 3, 4}));
}

TEST(Dashboard, ASeriesWithoutTimeTakesItsLastRowEachRun) {
  testing::CaptureLog log;
  Dashboard d;
  const std::string gauge = R"({"name":"q","columns":["depth","lag"],"values":[[5,1],[6,2]]})";
  for (int i = 0; i < 3; ++i) d.merge(*OneRun(gauge).reply.content, log.logger);
  ASSERT_EQ(d.series().size(), 1u);
  EXPECT_EQ(d.series()[0].title, "q");
  EXPECT_EQ(valuesOf(d.series()[0], 0), (std::vector<double>{6, 6, 6}));
  EXPECT_EQ(valuesOf(d.series()[0], 1), (std::vector<double>{2, 2, 2}));
}

TEST(Dashboard, KeepsABoundedNumberOfValuesAndSeries) {
  testing::CaptureLog log;
  Dashboard d(/*keep=*/4, /*maxSeries=*/2);
  for (int t = 1; t <= 10; ++t) {
    d.merge(*OneRun(cpu("a", "[" + std::to_string(t * 1000) + "," + std::to_string(t) + ",\"x\"]"))
                 .reply.content,
            log.logger);
  }
  EXPECT_EQ(valuesOf(d.series()[0]), (std::vector<double>{7, 8, 9, 10}));
  d.merge(*OneRun(cpu("b", "[1,1,\"x\"]")).reply.content, log.logger);  // a stale now
  d.merge(*OneRun(cpu("c", "[1,1,\"x\"]")).reply.content, log.logger);  // a goes, c comes
  ASSERT_EQ(d.series().size(), 2u);
  EXPECT_EQ(d.series()[0].title, "cpu host=b");
  EXPECT_EQ(d.series()[1].title, "cpu host=c");

  // A series of very many columns keeps the first ones.
  std::string columns = "\"time\"", row = "1";
  for (std::size_t i = 0; i < kKeepColumns + 10; ++i) {
    columns += ",\"c" + std::to_string(i) + "\"";
    row += ",1";
  }
  Dashboard wide;
  wide.merge(*OneRun(R"({"name":"w","columns":[)" + columns + R"(],"values":[[)" + row + "]]}")
                  .reply.content,
             log.logger);
  EXPECT_EQ(wide.series().at(0).numbers.size(), kKeepColumns);
}

TEST(DashboardLayout, PagesAndPlacesForSizesAndSeriesCounts) {
  // Groups of 4 sparklines need 10 rows at least, of 1 sparkline 4.
  EXPECT_EQ(pageStarts({4, 4, 4}, 22), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(pageStarts({4, 4, 4}, 30), std::vector<std::size_t>{0});
  EXPECT_EQ(pageStarts({4, 1, 1, 4}, 10), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(pageStarts({4}, 5), std::vector<std::size_t>{0}) << "one group at least";
  EXPECT_EQ(pageStarts({}, 20), std::vector<std::size_t>{0});

  // Two groups in 22 rows: 10 each at least, 2 spare rows shared out; info beside the second.
  const auto page = layoutPage({4, 4, 4}, {false, true, true}, 0, {0, 1, 90, 22});
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0], (GroupPlace{0, {0, 1, 90, 11}, {}}));
  EXPECT_EQ(page[1], (GroupPlace{1, {0, 12, 60, 11}, {60, 12, 30, 11}}));
  // A narrow screen has no room for the info list; a too short one cuts its one group.
  EXPECT_EQ(layoutPage({4}, {true}, 0, {0, 1, 20, 6}),
            (std::vector<GroupPlace>{{0, {0, 1, 20, 6}, {}}}));
  EXPECT_TRUE(layoutPage({4}, {true}, 1, {0, 1, 20, 6}).empty());
}

TEST(DashboardLayout, DrawsHeaderGroupsAndTheFooterWithItsPage) {
  testing::CaptureLog log;
  Dashboard d;
  std::string series;
  for (int h = 0; h < 9; ++h) {
    if (h) series += ",";
    series += cpu("h" + std::to_string(h), "[1000,5,\"ok\"],[2000,7,\"ok\"]");
  }
  d.merge(*OneRun(series).reply.content, log.logger);
  DashboardState state;
  state.header = "every 1s";
  state.failure = "[e] bad";
  state.firstGroup = 5;
  tui::Canvas c(60, 20);
  // 18 rows for groups of one sparkline (4 rows each): 4 a page; group 6 is on the page 5-8.
  const auto shown = drawDashboard(c, d, state, tui::asciiGlyphs());
  EXPECT_EQ(shown, (std::pair<std::size_t, std::size_t>{4, 8}));
  EXPECT_EQ(c.rowText(0).substr(0, 8), "every 1s");
  EXPECT_EQ(c.rowText(1).substr(0, 7), "[e] bad");
  EXPECT_EQ(c.rowColors(1).substr(0, 7), "1111111");
  EXPECT_NE(c.rowText(2).find("cpu host=h4"), std::string::npos) << c.rowText(2);
  EXPECT_NE(c.rowText(3).find("idle 7"), std::string::npos) << c.rowText(3);
  EXPECT_EQ(c.rowText(19).substr(0, 14), "group 5-8 of 9");
  // Too small a screen says so.
  tui::Canvas tiny(8, 3);
  drawDashboard(tiny, d, state, tui::asciiGlyphs());
  EXPECT_EQ(tiny.rowText(0), "terminal");
}

}  // namespace
}  // namespace korq::watch
