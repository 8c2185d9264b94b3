/*
 * Checks the text steps that turn a captured result into a terminal frame. Text is split into
 * lines, cells that differ from the run before get ranges, the ranges are wrapped in reverse
 * video, and the frame is cut to the window's columns and rows. The expected strings spell out the
 * escape sequences, so a change in their order fails here too.
 */
#include "watch/screen_text.h"

#include <gtest/gtest.h>

namespace korq::watch {
namespace {

const std::vector<std::string> kBefore = {
    "cpu host=web1",    "+------+-------+", "| time | idle  |", "+------+-------+",
    "| 10   | 90.00 |", "| 20   | 91.00 |", "+------+-------+",
};

TEST(ChangedCells, MarksTheCellsThatDifferFromTheRunBefore) {
  std::vector<std::string> after = kBefore;
  // "93.50" fills offsets 9 to 13, so the wanted range {9, 14} has an exclusive end.
  after[5] = "| 20   | 93.50 |";
  // Goes in above the bottom border, which moves from index 6 to 7 and must still get no marks.
  after.insert(after.begin() + 6, "| 30   |       |");
  struct Case {
    std::string name;
    std::vector<std::string> prev;
    std::vector<std::string> cur;
    std::vector<Ranges> want;
  } cases[] = {
      {"first run: nothing marked", {}, kBefore, std::vector<Ranges>(kBefore.size())},
      {"same result", kBefore, kBefore, std::vector<Ranges>(kBefore.size())},
      {"a changed cell, a new row (its blank cell whole), borders never",
       kBefore,
       after,
       {{}, {}, {}, {}, {}, {{9, 14}}, {{2, 4}, {8, 15}}, {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(changedCells(c.prev, c.cur, "|"), c.want) << c.name;
  }
}

TEST(ChangedCells, WorksWithBoxLinesAndMarksInReverseVideo) {
  const std::vector<std::string> prev = {"│ a │ 1 │"};
  const std::vector<std::string> cur = {"│ a │ 2 │"};
  const auto marks = changedCells(prev, cur, "│");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(markRanges(cur[0], marks[0]), "│ a │ \x1b[7m2\x1b[27m │");
}

TEST(CutToWidth, KeepsWholeCharactersAndEscapes) {
  // A wide character takes two columns: at width 5 a third would need six, so two remain. A tab
  // becomes the two visible characters \t, which fill width 3 after the "a".
  struct Case {
    std::string line;
    int width;
    std::string want;
  } cases[] = {
      {"abcdef", 3, "abc"},
      {"abc", 10, "abc"},
      {"我的工作", 5, "我的"},
      {"é̂x", 1, "é̂"},
      {"\x1b[7mab\x1b[27mcd", 3, "\x1b[7mab\x1b[27mc\x1b[m"},
      {"a\x1b"
       "cb",
       10, "a\\x1bcb"},
      {"a\tb", 3, "a\\t"},
      {"abc", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cutToWidth(c.line, c.width), c.want) << c.line;
}

TEST(FrameText, HeaderFailureAndResultCutToTheWindow) {
  const std::vector<std::string> lines = {"row 1 is long", "row 2", "row 3"};
  // The header uses one of the three rows, which leaves two for the result. No line break follows
  // the last row, where it would scroll the screen.
  EXPECT_EQ(frameText("every 5s", "", lines, 8, 3, true),
            "\x1b[Hevery 5s\x1b[K\r\nrow 1 is\x1b[K\r\nrow 2\x1b[K\x1b[J");
  EXPECT_EQ(frameText("h", "[e] bad\nthing", lines, 20, 3, false),
            "\x1b[Hh\x1b[K\r\n\x1b[31m[e] bad thing\x1b[m\x1b[K\r\nrow 1 is long\x1b[K\x1b[J");
  EXPECT_EQ(frameText("h", "[e] bad", lines, 20, 2, true), "\x1b[Hh\x1b[K\r\n[e] bad\x1b[K\x1b[J");
}

TEST(SplitLines, NoEmptyLastLine) {
  EXPECT_EQ(splitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(splitLines(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace korq::watch
