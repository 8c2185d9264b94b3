/*
 * Tests the buffer with strings that show positions as visible marks: a bar for the cursor, a
 * caret for each stop of a motion. The marks are taken out to get the real text, and results are
 * turned back into the same notation or compared as byte offsets. The non-ASCII rows make bytes,
 * code points and characters differ, so mixing them up fails a test.
 */
#include "lib/lineedit/buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace korq::lineedit {
namespace {

// "ab|c": the text "abc" with the cursor before c.
Buffer parse(std::string_view marked) {
  // The bar is required: without one, bar + 1 wraps to 0 and the text would be added twice.
  std::size_t bar = marked.find('|');
  std::string text(marked.substr(0, bar));
  text += marked.substr(bar + 1);
  Buffer b(text);
  b.moveTo(bar);
  return b;
}

std::string show(const Buffer& b) {
  std::string s = b.text();
  s.insert(b.cursor(), "|");
  return s;
}

enum class Motion { charLeft, charRight, wordLeft, wordRight, bigWordLeft };

// Returning the current cursor for an unlisted value means "no move", which ends the loop in the
// motion test.
std::size_t step(const Buffer& b, Motion m) {
  switch (m) {
    case Motion::charLeft:
      return b.charLeft();
    case Motion::charRight:
      return b.charRight();
    case Motion::wordLeft:
      return b.wordLeft();
    case Motion::wordRight:
      return b.wordRight();
    case Motion::bigWordLeft:
      return b.bigWordLeft();
  }
  return b.cursor();
}

// Each row marks with ^ every place the motion stops, starting from the line's start (rightward
// motions) or end (leftward motions), until it stops moving.
TEST(Buffer, MotionStops) {
  struct Case {
    Motion motion;
    std::string stops;
  };
  const Case cases[] = {
      {Motion::charRight, "a^我^e\u0301^b^"},  // combining accent stays with its e
      {Motion::charLeft, "^a^我^e\u0301^b"},
      {Motion::wordRight, "select^ a^.b^, 工作^(x^)^"},
      {Motion::wordLeft, "^select ^a.^b, ^工作(^x)"},
      {Motion::bigWordLeft, "^foo  ^a.b-c ^d"},
  };
  for (const Case& c : cases) {
    bool leftward = c.motion == Motion::charLeft || c.motion == Motion::wordLeft ||
                    c.motion == Motion::bigWordLeft;
    std::string text;
    std::vector<std::size_t> expected;
    // Goes byte by byte, which works since a caret byte never occurs inside a multi-byte UTF-8
    // sequence. The first row gives the stops 1, 4, 7 and 8: 我 takes three bytes, and e with its
    // accent takes three.
    for (char ch : c.stops) {
      if (ch == '^') {
        expected.push_back(text.size());
      } else {
        text += ch;
      }
    }
    Buffer b(text);
    b.moveTo(leftward ? text.size() : 0);
    std::vector<std::size_t> got;
    // The starting position is not recorded, so a row has no caret there.
    for (std::size_t at = step(b, c.motion); at != b.cursor(); at = step(b, c.motion)) {
      b.moveTo(at);
      got.push_back(at);
    }
    // Leftward stops are collected from the highest offset down, the expected ones from the lowest
    // up.
    if (leftward) std::reverse(got.begin(), got.end());
    EXPECT_EQ(got, expected) << c.stops;
  }
}

TEST(Buffer, EditsPlaceCursorAfterReplacement) {
  struct Case {
    std::string before;
    Edit edit;
    std::string after;
  };
  // In the last row three bytes are replaced by six, so the cursor lands at byte 6.
  const Case cases[] = {
      {"ab|cd", {1, 2, "XY"}, "aXY|d"},  {"ab|cd", {4, 0, "!"}, "abcd!|"},
      {"ab|cd", {2, 0, ""}, "ab|cd"},  // no change: the cursor stays
      {"ab|cd", {3, 99, ""}, "abc|"},  // clipped to the text
      {"ab|cd", {99, 1, "x"}, "abcdx|"}, {"我|的", {0, 3, "工作"}, "工作|的"},
  };
  for (const Case& c : cases) {
    Buffer b = parse(c.before);
    b.apply(c.edit);
    EXPECT_EQ(show(b), c.after) << c.before;
  }
}

TEST(Buffer, Transpose) {
  // Covers both cases with nothing to swap, characters of different byte lengths, and an accent
  // that must travel with its e.
  const std::pair<std::string, std::string> cases[] = {
      {"ab|cd", "acb|d"}, {"abc|", "acb|"}, {"|abc", "|abc"},
      {"a|", "a|"},       {"a我|", "我a|"}, {"e\u0301x|", "xe\u0301|"},
  };
  for (const auto& [before, after] : cases) {
    Buffer b = parse(before);
    b.apply(b.transpose());
    EXPECT_EQ(show(b), after) << before;
  }
}

TEST(Buffer, CursorInCodePoints) {
  // The cursor is at byte 7 here but counts 3. An e with its accent counts 2, although motions
  // treat it as one character.
  EXPECT_EQ(parse("我的x|yz").cursorChars(), 3u);
  EXPECT_EQ(parse("e\u0301|").cursorChars(), 2u);
  EXPECT_EQ(parse("|abc").cursorChars(), 0u);
}

}  // namespace
}  // namespace korq::lineedit
