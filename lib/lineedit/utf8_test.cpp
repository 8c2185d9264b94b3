/*
 * Checks display widths, decoding, backward stepping and encoding against fixed code points and
 * byte strings. Broken input has one expected result: U+FFFD with length 1, so decoding resumes at
 * the very next byte. The boundary test builds on that rule to compare a backward walk with a
 * forward one.
 */
#include "lib/lineedit/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace korq::lineedit {
namespace {

TEST(Utf8, DisplayWidth) {
  struct Case {
    char32_t cp;
    int width;
  };
  const Case cases[] = {
      {U'a', 1},    {U'é', 1},    {U'我', 2},  {U'间', 2},  {0xFF21, 2},  // fullwidth A
      {0x1F600, 2}, {0x20000, 2}, {0x3000, 2}, {0x0301, 0}, {0x200D, 0},  // ZWJ
      {0xFE0F, 0},  {0x1160, 0},  {0x00AD, 1}, {0x2026, 1}, {U'\a', 0},
      {0x7F, 0},    {0x9B, 0},    {0xFFFD, 1},
  };
  for (const Case& c : cases) {
    // The cast is needed because C++20 deletes the char stream's output operator for char32_t.
    EXPECT_EQ(displayWidth(c.cp), c.width) << std::hex << static_cast<unsigned>(c.cp);
  }
}

TEST(Utf8, DecodeRejectsBrokenSequences) {
  struct Case {
    std::string bytes;
    char32_t value;
    std::size_t length;
  };
  // The literal "\xE6" "a" is split because the letter a would otherwise be read as another hex
  // digit of the escape.
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", U'é', 2},
      {"\xE6\x88\x91", U'我', 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC0\x80", 0xFFFD, 1},          // overlong
      {"\xED\xA0\x80", 0xFFFD, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // beyond U+10FFFF
      {"\xE6\x88", 0xFFFD, 1},          // truncated
      {"\xE6"
       "a",
       0xFFFD, 1},
      {"\x80", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    CodePoint cp = decodeAt(c.bytes, 0);
    EXPECT_EQ(cp.value, c.value) << c.bytes;
    EXPECT_EQ(cp.length, c.length) << c.bytes;
  }
}

// Stepping back finds exactly the boundaries that decoding forward finds, broken bytes included.
TEST(Utf8, BackwardBoundariesMatchForward) {
  // The starts are 0, 1, 3, 6, 7, 8, 9, 10, 14 and 15: the stray 80, both bytes of the cut-off E6
  // 88 and both of C0 80 stand alone.
  const std::string text = "a\xC3\xA9\xE6\x88\x91\x80\xE6\x88z\xF0\x9F\x98\x80\xC0\x80";
  std::vector<std::size_t> forward;
  for (std::size_t i = 0; i < text.size(); i += decodeAt(text, i).length) forward.push_back(i);
  std::vector<std::size_t> backward;
  // The assignment inside the call moves the loop on, and inserting at the front gives ascending
  // order.
  for (std::size_t i = text.size(); i > 0;)
    backward.insert(backward.begin(), i = previousCodePoint(text, i));
  EXPECT_EQ(backward, forward);
  EXPECT_EQ(countCodePoints(text, text.size()), forward.size());
}

TEST(Utf8, EncodeRoundTrip) {
  for (char32_t cp : {U'a', U'é', U'我', char32_t{0x1F600}, char32_t{0x10FFFF}}) {
    std::string s;
    appendUtf8(s, cp);
    EXPECT_EQ(decodeAt(s, 0).value, cp);
    EXPECT_EQ(decodeAt(s, 0).length, s.size());
  }
}

}  // namespace
}  // namespace korq::lineedit
