#include "util/unicode.h"

#include <gtest/gtest.h>

namespace korq::unicode {
namespace {

// Columns, combining and upper case of a code point, whatever the process's locale.
TEST(Unicode, WidthCombiningAndUpperCase) {
  struct Case {
    char32_t cp;
    int width;
    bool combining;
    char32_t upper;
  };
  // clang-format off
  const Case cases[] = {
      // Letters: one column; upper case one character for one (sharp s has no such form).
      {U'a', 1, false, U'A'},     {U'Z', 1, false, U'Z'},       {U'é', 1, false, U'É'},
      {U'ÿ', 1, false, 0x178},    {0xDF, 1, false, 0xDF},       {0x131, 1, false, U'I'},
      {0x1C5, 1, false, 0x1C4},   {U'σ', 1, false, U'Σ'},       {U'ς', 1, false, U'Σ'},
      {U'ц', 1, false, U'Ц'},     {0x2026, 1, false, 0x2026},   {0xFFFD, 1, false, 0xFFFD},
      // Wide: CJK, fullwidth forms, emoji, ideographic space; planes 2 and 3 assigned or not.
      {U'我', 2, false, U'我'},   {U'间', 2, false, U'间'},     {0xFF21, 2, false, 0xFF21},
      {0xFF41, 2, false, 0xFF21}, {0x1F600, 2, false, 0x1F600}, {0x20000, 2, false, 0x20000},
      {0x2FFFD, 2, false, 0x2FFFD}, {0x3000, 2, false, 0x3000},
      // Drawn on the character before: combining and enclosing marks, joiner, variation
      // selector, Hangul medial vowels and final consonants.
      {0x0301, 0, true, 0x0301},  {0x20DD, 0, true, 0x20DD},    {0x200D, 0, true, 0x200D},
      {0xFE0F, 0, true, 0xFE0F},  {0x1160, 0, true, 0x1160},    {0x11FF, 0, true, 0x11FF},
      // A spacing mark and the soft hyphen take their column.
      {0x0903, 1, false, 0x0903}, {0x00AD, 1, false, 0x00AD},
      // Controls take none; beyond Unicode, one.
      {U'\a', 0, false, U'\a'},   {0x7F, 0, false, 0x7F},       {0x9B, 0, false, 0x9B},
      {0x110000, 1, false, 0x110000},
  };
  // clang-format on
  for (const Case& c : cases) {
    const unsigned cp = c.cp;
    EXPECT_EQ(displayWidth(c.cp), c.width) << std::hex << cp;
    EXPECT_EQ(isCombining(c.cp), c.combining) << std::hex << cp;
    EXPECT_EQ(toUpper(c.cp), c.upper) << std::hex << cp;
  }
}

// Columns of a text, and the longest start of it that fits a number of columns.
TEST(Unicode, TextWidthAndPrefixForWidth) {
  struct Case {
    std::string_view text;
    std::size_t width;
    std::size_t columns, prefix;  // prefixForWidth(text, columns) == prefix bytes
  };
  const Case cases[] = {
      {"", 0, 3, 0},
      {"plain", 5, 3, 3},
      {"plain", 5, 9, 5},
      {"我的x", 5, 3, 3},  // the second wide character would end in the fourth column
      {"我的x", 5, 4, 6},
      {"e\u0301te", 3, 1, 3},           // the combining acute stays with its e
      {"\xF0\x9F\x98\x80!", 3, 1, 0},   // an emoji takes two columns
      {"a\x1b" "b", 2, 2, 3},           // a control character takes none
      {"\xff\xfe" "ab", 4, 2, 2},       // invalid bytes one column each
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textWidth(c.text), c.width) << c.text;
    EXPECT_EQ(prefixForWidth(c.text, c.columns), c.prefix) << c.text;
  }
}

}  // namespace
}  // namespace korq::unicode
