#include "util/visible.h"

#include <gtest/gtest.h>

#include <string>

namespace korq {
namespace {

TEST(Visible, ControlCharactersShowEscapedAndPrintableTextStays) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {"", ""},
      {"cpu.usage host=web1 {} [] \\d+ ~", "cpu.usage host=web1 {} [] \\d+ ~"},
      {"我的工作空间 é ✓ 😀", "我的工作空间 é ✓ 😀"},
      {"\x1b]0;pwned\a", "\\x1b]0;pwned\\a"},
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"ok\rforged", "ok\\rforged"},
      {"a\nb\tc\vd\fe\bf", "a\\nb\\tc\\vd\\fe\\bf"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      // C1 controls as code points: U+009B is a one-character CSI for some terminals.
      {"\xc2\x9b"
       "2J \xc2\x80 \xc2\x9f \xc2\xa0",
       "\\u009b2J \\u0080 \\u009f \xc2\xa0"},
      // Bytes that are not UTF-8: each shown as its value.
      {"\x9b"
       "2J",
       "\\x9b2J"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc0\xaf", "\\xc0\\xaf"},           // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // surrogate
      {"ab\xe6\x88", "ab\\xe6\\x88"},       // truncated at the end
      // Long runs take the word-at-a-time scan; a control byte at every offset is found.
      {std::string(40, 'x') + "\x1b" + std::string(9, 'y'),
       std::string(40, 'x') + "\\x1b" + std::string(9, 'y')},
  };
  for (const auto& c : cases) EXPECT_EQ(visible(c.text), c.want) << c.text;
  for (std::size_t at = 0; at < 24; ++at) {
    std::string text(24, 'a');
    text[at] = '\x1b';
    std::string want = std::string(at, 'a') + "\\x1b" + std::string(23 - at, 'a');
    EXPECT_EQ(visible(text), want) << at;
    text[at] = '\x7f';
    EXPECT_EQ(visible(text), std::string(at, 'a') + "\\x7f" + std::string(23 - at, 'a')) << at;
  }
}

TEST(Visible, LineBreaksKeptOnRequestAndTextAppended) {
  EXPECT_EQ(visible("<html>\n\t<b>\x1b[31m\r\n", Breaks::keep), "<html>\n\t<b>\\x1b[31m\\r\n");
  std::string out = "head:";
  appendVisible(out, "\a");
  EXPECT_EQ(out, "head:\\a");
}

TEST(Visible, ExcerptQuotesAFewKilobytesAndSaysHowMuchWasLeftOut) {
  EXPECT_EQ(quoteExcerpt("short\n\x1b"), "short\n\\x1b");
  std::string big(50 << 20, 'x');
  std::string q = quoteExcerpt(big);
  EXPECT_EQ(q, std::string(kQuoteLimit, 'x') + "... (" + std::to_string(big.size() - kQuoteLimit) +
                   " more bytes not shown)");
  // The cut never splits a character: "é" is two bytes, the limit falls between them.
  EXPECT_EQ(quoteExcerpt("aé tail\n", Breaks::escape, 2), "a... (8 more bytes not shown)");
  EXPECT_EQ(quoteExcerpt("v1\n", Breaks::escape), "v1\\n");
}

}  // namespace
}  // namespace korq
