#include "util/json_quote.h"

#include <gtest/gtest.h>

#include <string>

namespace korq {
namespace {

// Each text quoted with the escapes JSON requires and with those for display.
TEST(JsonQuote, Escapes) {
  struct Case {
    std::string text, required, display;
  };
  const Case cases[] = {
      {"", R"("")", R"("")"},
      {"plain text ~", R"("plain text ~")", R"("plain text ~")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")", R"("a\"b\\c/d")"},
      {"\n\r\t", R"("\n\r\t")", R"("\n\r\t")"},
      {std::string("\0\x01\b\f\x1b\x1f", 6), R"("\u0000\u0001\u0008\u000c\u001b\u001f")",
       R"("\u0000\u0001\u0008\u000c\u001b\u001f")"},
      // DEL and the C1 controls: no text in a display may drive a terminal.
      {"\x7f \xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "\"\x7f \xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0\"",
       R"("\u007f \u0080\u009b\u009f)"
       "\xc2\xa0\""},
      {"<a href=\"x\">&amp;</a>", R"("<a href=\"x\">&amp;</a>")",
       R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "\"line\xE2\x80\xA8para\xE2\x80\xA9\"",
       R"("line\u2028para\u2029")"},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD",
       "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD\"",
       "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xEF\xBF\xBD\""},
      // Each byte that is not part of valid UTF-8 is one \ufffd.
      {"a\xffz", R"("a\ufffdz")", R"("a\ufffdz")"},
      {"\xe2\x82", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},  // truncated at the end
      {"bad \xc3( \xe2\x82z", R"("bad \ufffd( \ufffd\ufffdz")", R"("bad \ufffd( \ufffd\ufffdz")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xc0\xaf", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},                  // overlong
  };
  for (const Case& c : cases) {
    std::string required = "x", display;
    appendJsonQuoted(required, c.text, JsonEscapes::required);
    appendJsonQuoted(display, c.text, JsonEscapes::display);
    EXPECT_EQ(required, "x" + c.required) << c.text;  // appended to what is there
    EXPECT_EQ(display, c.display) << c.text;
  }
}

}  // namespace
}  // namespace korq
