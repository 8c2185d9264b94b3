#include "shell/text.h"

#include <gtest/gtest.h>

#include <string>

namespace korq {
namespace {

// One table for the line normaliser and both upper-casings: which characters count as white
// space, what quoted text keeps, and which letters map to what.
TEST(Text, NormalisingAndUpperCasing) {
  enum Fn { normalize, upperCommand, upperAll };
  struct Case {
    Fn fn;
    std::string in, out;
  } cases[] = {
      // White space: ASCII, NEL, no-break space, ogham space mark, the space separators
      // U+2000..U+200A, line and paragraph separators, narrow no-break, medium mathematical
      // and ideographic space. Runs become one space; nothing stays at either end.
      {normalize, " \t\v\f\r\n show \t  measurement() \n", "show measurement()"},
      {normalize, "a\u0085b\u00a0c\u1680d", "a b c d"},
      {normalize, "a\u2000b\u2005c\u200ad", "a b c d"},
      {normalize, "a\u2028\u2029b\u202fc\u205fd\u3000e", "a b c d e"},
      // Not white space: zero-width space, byte-order mark, U+200B..U+200D, U+180E.
      {normalize, "a\u200bb \ufeffc \u180e", "a\u200bb \ufeffc \u180e"},
      // Quoted text is kept exactly, to its closing quote or the end of the line.
      {normalize, "M::cpu  where  host = ' a  b '  and", "M::cpu where host = ' a  b ' and"},
      {normalize, "f(\"x\\\"  y\",   `a\u3000 b`)", "f(\"x\\\"  y\", `a\u3000 b`)"},
      {normalize, "say 'open  to the end ", "say 'open  to the end "},
      // Invalid UTF-8 is a word character, kept as it is.
      {normalize, "a \xff\xfe  b\xc3", "a \xff\xfe b\xc3"},

      // Command names: ASCII letters, and the letters whose upper case is ASCII.
      {upperCommand, "use_metric", "USE_METRIC"},
      {upperCommand, "\u0131nfo", "INFO"},                      // dotless i
      {upperCommand, "\u017fhow_workspace", "SHOW_WORKSPACE"},  // long s
      {upperCommand, "cla\u00df", "CLASS"},                     // sharp s
      {upperCommand, "\ufb00\ufb01\ufb02\ufb03\ufb04\ufb05\ufb06",
       "FFFIFLFFIFFLSTST"},                      // ligatures
      {upperCommand, "\u00e9cho", "\u00e9CHO"},  // other letters stay
      {upperCommand, "\xffq", "\xffQ"},

      // Everything else: simple Unicode upper-casing, one character for one.
      {upperAll, "caf\u00e9 \u03c3\u03c2 \u0446", "CAF\u00c9 \u03a3\u03a3 \u0426"},
      {upperAll, "\u01c6 \u01c5 \u00df \u0131", "\u01c4 \u01c4 \u00df I"},
      {upperAll, "\u00ff \u0101 1_a", "\u0178 \u0100 1_A"},
      {upperAll, "x\xff\xc3y", "X\xff\xc3Y"},
  };
  for (const Case& c : cases) {
    std::string got = c.fn == normalize      ? normalizeLine(c.in)
                      : c.fn == upperCommand ? upperForCommand(c.in)
                                             : upperUnicode(c.in);
    EXPECT_EQ(got, c.out) << "fn " << c.fn << ": " << c.in;
  }
}

}  // namespace
}  // namespace korq
