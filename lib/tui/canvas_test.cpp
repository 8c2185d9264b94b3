#include "lib/tui/canvas.h"

#include <gtest/gtest.h>

namespace korq::tui {
namespace {

TEST(Canvas, TextPlacement) {
  struct Case {
    const char* text;
    int x, limit;
    bool ascii;
    const char* row;  // the whole 8-cell row after writing
    int end;
  } cases[] = {
      {"abc", 0, 8, false, "abc     ", 3},
      {"abcdefghij", 2, 8, false, "  abcdef", 8},      // cut at the canvas edge
      {"abcdef", 1, 4, false, " abc    ", 4},          // cut at the limit
      {"日本語", 0, 8, false, "日本語  ", 6},          // two cells each
      {"a日本", 0, 4, false, "a日     ", 3},           // a wide character never split
      {"e\u0301x", 0, 8, false, "e\u0301x      ", 2},  // the mark sits on e
      {"\x1b[2J", 0, 8, false, "\\x1b[2J ", 7},        // controls shown, never sent
      {"a\x07\x7f", 0, 8, false, "a\\a\\x7f ", 7},
      {"\xc2\x85z", 0, 8, false, "\\u0085z ", 7},  // a C1 control
      {"\xff", 0, 8, false, "\\xff    ", 4},  // not UTF-8
      {"é日x", 0, 8, true, "??x     ", 3},         // ASCII screen
  };
  for (const Case& c : cases) {
    Canvas cv(8, 1);
    EXPECT_EQ(cv.text(c.x, 0, c.text, {kRed}, c.limit, c.ascii), c.end) << c.text;
    EXPECT_EQ(cv.rowText(0), c.row) << c.text;
    EXPECT_EQ(textColumns(c.text, c.ascii) >= c.end - c.x, true) << c.text;
  }
}

TEST(Canvas, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  Canvas cv(4, 1);
  cv.text(0, 0, "日本", {}, 4);
  cv.put(1, 0, U'x', {kGreen});
  EXPECT_EQ(cv.rowText(0), " x本");
  cv.put(2, 0, U'y', {});
  EXPECT_EQ(cv.rowText(0), " xy ");
  EXPECT_EQ(cv.rowColors(0), ".2..");
}

TEST(Canvas, OutsideIsDropped) {
  Canvas cv(2, 2);
  cv.put(-1, 0, U'a', {});
  cv.put(2, 1, U'a', {});
  cv.text(0, 5, "abc", {}, 2);
  EXPECT_EQ(cv.rowText(0) + cv.rowText(1), "    ");
}

}  // namespace
}  // namespace korq::tui
