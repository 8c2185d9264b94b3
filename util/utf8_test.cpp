#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korq::utf8 {
namespace {

// One table for reading a character: the value and length decodeAt gives, and the length
// validLength gives (0 where no well-formed sequence starts).
TEST(Utf8, DecodeRejectsBrokenSequences) {
  struct Case {
    std::string bytes;
    char32_t value;
    std::size_t length, valid;
  };
  const Case cases[] = {
      {"a", U'a', 1, 1},
      {std::string(1, '\0'), 0, 1, 1},
      {"\xC2\x80", 0x80, 2, 2},
      {"\xC3\xA9", U'é', 2, 2},
      {"\xDF\xBF", 0x7FF, 2, 2},
      {"\xE0\xA0\x80", 0x800, 3, 3},
      {"\xE6\x88\x91", U'我', 3, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3, 3},  // a real U+FFFD is not invalid()
      {"\xF0\x90\x80\x80", 0x10000, 4, 4},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, 4},
      {"\xC0\x80", 0xFFFD, 1, 0},          // overlong
      {"\xC1\xBF", 0xFFFD, 1, 0},          // overlong
      {"\xE0\x9F\xBF", 0xFFFD, 1, 0},      // overlong
      {"\xF0\x8F\xBF\xBF", 0xFFFD, 1, 0},  // overlong
      {"\xED\xA0\x80", 0xFFFD, 1, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1, 0},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0xFFFD, 1, 0},
      {"\xF8\x88\x80\x80\x80", 0xFFFD, 1, 0},
      {"\xFF", 0xFFFD, 1, 0},
      {"\xE6\x88", 0xFFFD, 1, 0},  // truncated
      {"\xF0\x9F\x98", 0xFFFD, 1, 0},
      {"\xE6"
       "a",
       0xFFFD, 1, 0},
      {"\xE6\x88"
       "a",
       0xFFFD, 1, 0},
      {"\x80", 0xFFFD, 1, 0},  // stray continuation byte
  };
  for (const Case& c : cases) {
    CodePoint cp = decodeAt(c.bytes, 0);
    EXPECT_EQ(cp.value, c.value) << c.bytes;
    EXPECT_EQ(cp.length, c.length) << c.bytes;
    EXPECT_EQ(cp.invalid(), c.valid == 0) << c.bytes;
    EXPECT_EQ(validLength(c.bytes, 0), c.valid) << c.bytes;
  }
  EXPECT_EQ(decodeAt("ab", 2).length, 0u);
}

// Stepping back finds exactly the boundaries that decoding forward finds, broken bytes
// included; counting without decoding counts the bytes that are no continuation bytes.
TEST(Utf8, BoundariesForwardAndBack) {
  const std::string text = "a\xC3\xA9\xE6\x88\x91\x80\xE6\x88z\xF0\x9F\x98\x80\xC0\x80";
  std::vector<std::size_t> forward;
  for (std::size_t i = 0; i < text.size(); i += decodeAt(text, i).length) forward.push_back(i);
  std::vector<std::size_t> backward;
  for (std::size_t i = text.size(); i > 0;)
    backward.insert(backward.begin(), i = previousCodePoint(text, i));
  EXPECT_EQ(backward, forward);
  EXPECT_EQ(countCodePoints(text, text.size()), forward.size());
  EXPECT_EQ(countCodePoints(text, 3), 2u);
  EXPECT_EQ(countStarts(text), 7u);

  struct Case {
    std::size_t at, next, startBefore;
  };
  // nextStart(at) and startAtOrBefore(at) over the text above.
  const Case cases[] = {
      {0, 0, 0}, {2, 3, 1},    {4, 7, 3},    {5, 7, 3},    {6, 7, 3},    {7, 7, 7},
      {8, 9, 7}, {12, 14, 10}, {14, 14, 14}, {15, 16, 14}, {16, 16, 16}, {99, 16, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nextStart(text, c.at), c.next) << c.at;
    EXPECT_EQ(startAtOrBefore(text, c.at), c.startBefore) << c.at;
  }
  // Never more than three bytes back, however many continuation bytes precede.
  EXPECT_EQ(startAtOrBefore("a\x80\x80\x80\x80\x80", 5), 2u);
}

TEST(Utf8, EncodeRoundTrip) {
  for (char32_t cp : {U'a', U'é', char32_t{0x7FF}, char32_t{0x800}, U'我', char32_t{0xFFFF},
                      char32_t{0x10000}, char32_t{0x1F600}, char32_t{0x10FFFF}}) {
    std::string s;
    append(s, cp);
    EXPECT_EQ(decodeAt(s, 0).value, cp);
    EXPECT_EQ(decodeAt(s, 0).length, s.size());
  }
  for (char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string s;
    append(s, cp);
    EXPECT_EQ(s, "\xEF\xBF\xBD");
  }
}

}  // namespace
}  // namespace korq::utf8
