/*
 * Checks the widgets by drawing them into small canvases and comparing the text, and in places the
 * colours, of whole rows with a picture written out in the test. Canvas sizes are chosen so that a
 * title, bar, row or item just fits or just fails to, which pins down the rounding and cutting
 * rules. The status line and grid tests need no canvas and compare returned values.
 */
#include "lib/tui/widgets.h"

#include <gtest/gtest.h>

namespace korq::tui {
namespace {

// Reads the canvas back as one string per row, so a failed comparison shows the whole picture.
std::vector<std::string> rows(const Canvas& c) {
  std::vector<std::string> out;
  for (int y = 0; y < c.height(); ++y) out.push_back(c.rowText(y));
  return out;
}

using Rows = std::vector<std::string>;

TEST(Sparkline, BarsScaledToTheLargestValueOldestLeft) {
  Sparkline s;
  s.title = "cpu - 4.000";
  s.values = {0, 1, 2, 4, 8, -3, 16};
  s.lineStyle = {kRed};
  s.titleStyle = {kWhite};
  Canvas c(8, 3);
  drawSparkline(c, {0, 0, 8, 3}, s, unicodeGlyphs());
  // Two rows of bars: 16 eighths for the largest value; 1 rounds to the lowest bar.
  EXPECT_EQ(rows(c), (Rows{"cpu - 4.", "      █ ", " ▁▂▄█ █ "}));
  // One character stands for each cell: 7 for kWhite, 1 for kRed and a dot for a cell without a
  // colour. In the bottom row the dots are the values 0 and -3 and the column past the last value.
  EXPECT_EQ(c.rowColors(0), "77777777");
  EXPECT_EQ(c.rowColors(2), ".1111.1.");
}

TEST(Sparkline, OnlyAsManyBarsAsFitFromTheOldest) {
  Sparkline s;
  // The scale comes from 6, which has no column of its own here. One row gives 8/6 eighths per
  // unit, so 1, 2, 3 and 4 round to 1, 3, 4 and 5 eighths.
  s.values = {1, 2, 3, 4, 5, 6};
  Canvas c(4, 2);
  drawSparkline(c, {0, 0, 4, 2}, s, asciiGlyphs());
  EXPECT_EQ(rows(c), (Rows{"    ", "_,-="}));
}

TEST(Sparkline, NothingAboveZeroDrawsNoBars) {
  Sparkline s;
  s.title = "t";
  s.values = {0, -1, 0};
  Canvas c(3, 2);
  drawSparkline(c, {0, 0, 3, 2}, s, unicodeGlyphs());
  EXPECT_EQ(rows(c), (Rows{"t  ", "   "}));
}

TEST(Sparkline, NotesAfterTheTitleAsManyAsFitTheLastGoFirst) {
  // The title takes 12 columns and each note 10. With the separators the row needs 24 columns for
  // one note, 35 for two and 46 for three, so 45 and 23 each fall one column short.
  Sparkline s;
  s.title = "cpu - 71.500";
  s.notes = {"min 12.100", "max 99.000", "avg 54.210"};
  s.titleStyle = {kWhite};
  struct Case {
    int width;
    std::string top;
  } cases[] = {
      {60, "cpu - 71.500  min 12.100 max 99.000 avg 54.210              "},
      {46, "cpu - 71.500  min 12.100 max 99.000 avg 54.210"},
      {45, "cpu - 71.500  min 12.100 max 99.000          "},
      {24, "cpu - 71.500  min 12.100"},
      {23, "cpu - 71.500           "},
      {8, "cpu - 71"},  // the title itself cut
  };
  for (const Case& c : cases) {
    Canvas canvas(c.width, 2);
    drawSparkline(canvas, {0, 0, c.width, 2}, s, asciiGlyphs());
    EXPECT_EQ(canvas.rowText(0), c.top) << c.width;
    // Title and notes in the title's style; the rest of the row untouched.
    const std::size_t drawn = c.top.find_last_not_of(' ') + 1;
    // The colours show that the row is not padded: cells after the last drawn character have none.
    EXPECT_EQ(canvas.rowColors(0), std::string(drawn, '7') + std::string(c.top.size() - drawn, '.'))
        << c.width;
  }
}

// Five inner rows for two sparklines give a band of 2, and the second takes the remaining 3. Each
// band spends one row on its title, and a lone value is its own largest, so it fills the rows
// left.
TEST(SparklineGroup, BandsOfEqualHeightTheLastTakesTheRest) {
  Sparkline a, b;
  a.title = "a";
  a.values = {1};
  b.title = "b";
  b.values = {1};
  SparklineGroup g{{&a, &b}, "T", {kWhite}, {kWhite}};
  Canvas c(6, 7);
  drawSparklineGroup(c, {0, 0, 6, 7}, g, asciiGlyphs());
  EXPECT_EQ(rows(c), (Rows{"+-T--+", "|a   |", "|#   |", "|b   |", "|#   |", "|#   |", "+----+"}));
}

// Two inner rows leave one for each of the first two titles and none for the third.
TEST(SparklineGroup, MoreSparklinesThanRowsShowsThoseThatFit) {
  Sparkline a, b, d;
  a.title = "a";
  b.title = "b";
  d.title = "d";
  SparklineGroup g{{&a, &b, &d}, "", {}, {}};
  Canvas c(4, 4);
  drawSparklineGroup(c, {0, 0, 4, 4}, g, asciiGlyphs());
  EXPECT_EQ(rows(c), (Rows{"+--+", "|a |", "|b |", "+--+"}));
}

// Of the 8 columns, the corners and one line cell beside each are kept, which leaves 4 for the
// title. A box of one cell has no inside.
TEST(Box, TitleCutToFitAndSmallBoxes) {
  Canvas c(8, 3);
  Rect inner = drawBox(c, {0, 0, 8, 3}, "a long title", {}, {}, unicodeGlyphs());
  EXPECT_EQ(rows(c), (Rows{"┌─a lo─┐", "│      │", "└──────┘"}));
  EXPECT_EQ(inner, (Rect{1, 1, 6, 1}));
  Canvas one(1, 1);
  EXPECT_TRUE(drawBox(one, {0, 0, 1, 1}, "x", {}, {}, asciiGlyphs()).empty());
}

// The inside is 10 columns by 5 rows. The first row needs 2 lines and the second 3, so the zone
// row is not reached. Row 0 is selected by default, and the border is white too, hence a line of
// sevens only.
TEST(List, RowsWrapAndTheSelectedRowHasItsStyle) {
  ListBox l;
  l.title = "s info";
  l.rows = {"host: web-1", "  os: linux-6.1-amd64", "zone: 日本"};
  l.textStyle = {kRed};
  l.selectedStyle = {kWhite};
  l.borderStyle = {kWhite};
  l.wrap = true;
  Canvas c(12, 7);
  drawList(c, {0, 0, 12, 7}, l, unicodeGlyphs());
  EXPECT_EQ(rows(c), (Rows{"┌─s info───┐", "│host: web-│", "│1         │", "│  os: linu│",
                           "│x-6.1-amd6│", "│4         │", "└──────────┘"}));
  EXPECT_EQ(c.rowColors(1), "777777777777");
  EXPECT_EQ(c.rowColors(3), "711111111117");
}

// The header wraps after its tenth column, the space, and both pieces have the header's style.
// With a single inner row, the header's first piece takes it and no list row is drawn.
TEST(List, HeaderRowsAboveTheRowsInTheirOwnStyle) {
  ListBox l;
  l.header = {"host=web1 os=linux"};
  l.rows = {"state: ok", "  pid: 7"};
  l.headerStyle = {kWhite};
  l.textStyle = {kRed};
  l.selectedStyle = {kGreen};
  l.wrap = true;
  Canvas c(12, 6);
  drawList(c, {0, 0, 12, 6}, l, asciiGlyphs());
  EXPECT_EQ(rows(c), (Rows{"+----------+", "|host=web1 |", "|os=linux  |", "|state: ok |",
                           "|  pid: 7  |", "+----------+"}));
  EXPECT_EQ(c.rowColors(2), ".77777777...");
  EXPECT_EQ(c.rowColors(3), ".222222222..");  // the first row is still the selected one
  Canvas small(12, 3);
  drawList(small, {0, 0, 12, 3}, l, asciiGlyphs());
  EXPECT_EQ(rows(small), (Rows{"+----------+", "|host=web1 |", "+----------+"}));
}

// In full the line needs 4 + 3 + 2 + 3 + 19 + 3 + 6 = 40 columns. The short time saves 11, giving
// 29; dropping the last item gives 20, and dropping the time 9. The separator is 3 columns but 4
// bytes, so counting bytes would fail here.
TEST(Status, ShortFormsFirstThenItemsFromTheRight) {
  const std::vector<StatusItem> items = {
      {"4/60", ""}, {"1x", ""}, {"2023-10-27 10:28:14", "10:28:14"}, {"q next", ""}};
  struct Case {
    int width;
    std::string text;
  } cases[] = {
      {100, "4/60 · 1x · 2023-10-27 10:28:14 · q next"},
      {40, "4/60 · 1x · 2023-10-27 10:28:14 · q next"},  // 40 columns exactly
      {39, "4/60 · 1x · 10:28:14 · q next"},
      {28, "4/60 · 1x · 10:28:14"},
      {19, "4/60 · 1x"},
      {8, "4/60"},
      {2, "4/60"},  // the first stays, for the canvas to cut
  };
  for (const Case& c : cases) EXPECT_EQ(fitStatus(items, " · ", c.width, false), c.text) << c.width;
  EXPECT_EQ(fitStatus({}, " · ", 10, false), "");
}

// Five columns hold two wide characters and one spare cell; the third would need two, so the cell
// stays blank.
TEST(List, WithoutWrapRowsAreCut) {
  ListBox l;
  l.rows = {"abcdefgh", "日本語日本語"};
  Canvas c(7, 4);
  drawList(c, {0, 0, 7, 4}, l, unicodeGlyphs());
  EXPECT_EQ(rows(c), (Rows{"┌─────┐", "│abcde│", "│日本 │", "└─────┘"}));
}

TEST(Grid, Layouts) {
  using P = Grid::Placed;
  // With 81 by 25 the halves are 40.5 and 12.5, both truncated. The list still reaches the right
  // edge, because a row item asks for the full width and is cut to what remains.
  struct Case {
    int w, h;
    std::vector<Grid::Item> items;
    std::vector<P> want;
  } cases[] = {
      // Sparklines and a list: the group on the left half, the list in the upper right.
      {80,
       24,
       {Grid::row(1.0, {Grid::column(0.5, 0), Grid::row(0.5, 1)})},
       {{0, {0, 0, 40, 24}}, {1, {40, 0, 40, 12}}}},
      {81,
       25,
       {Grid::row(1.0, {Grid::column(0.5, 0), Grid::row(0.5, 1)})},
       {{0, {0, 0, 40, 25}}, {1, {40, 0, 41, 12}}}},
      {80, 24, {Grid::column(1.0, 0)}, {{0, {0, 0, 80, 24}}}},
      {80, 24, {Grid::row(1.0, 1)}, {{1, {0, 0, 80, 24}}}},
      {80, 24, {}, {}},
  };
  for (auto& c : cases) {
    Grid g;
    g.setRect({0, 0, c.w, c.h});
    g.set(c.items);
    EXPECT_EQ(g.layout(), c.want) << c.w << "x" << c.h;
    // The same items over another rectangle, offset by it.
    std::vector<P> moved = c.want;
    // Only the position moves; sizes depend on the width and height alone.
    for (P& p : moved) p.rect.x += 3, p.rect.y += 2;
    EXPECT_EQ(g.layout({3, 2, c.w, c.h}), moved) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace korq::tui
