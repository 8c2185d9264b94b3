#include "util/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace korq::ascii {
namespace {

// Only A-Z and a-z change; the bytes around them and every byte of UTF-8 text stay.
TEST(Ascii, CaseFolding) {
  struct Case {
    std::string in, lower, upper;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Show_Measurements", "show_measurements", "SHOW_MEASUREMENTS"},
      {"@[`{ 09_-", "@[`{ 09_-", "@[`{ 09_-"},  // the neighbours of the letters
      {"caf\xC3\xA9 \xC3\x89T\xC3\x89", "caf\xC3\xA9 \xC3\x89t\xC3\x89",
       "CAF\xC3\xA9 \xC3\x89T\xC3\x89"},
      {"\xFF\x80z", "\xFF\x80z", "\xFF\x80Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lowered(c.in), c.lower) << c.in;
    EXPECT_EQ(uppered(c.in), c.upper) << c.in;
    EXPECT_TRUE(equalFold(c.in, c.lower)) << c.in;
    EXPECT_TRUE(equalFold(c.upper, c.in)) << c.in;
    EXPECT_EQ(hasLower(c.in), c.upper != c.in) << c.in;
  }

  struct Compare {
    std::string_view a, b;
    bool equal, prefix;  // equalFold(a, b), startsWithFold(a, b)
  };
  const Compare compares[] = {
      {"Info", "INFO", true, true},     {"info", "inf", false, true},
      {"inf", "info", false, false},    {"[", "{", false, false},  // 0x5B and 0x7B
      {"@", "`", false, false},         {"\xC3\xA9", "\xC3\x89", false, false},
      {"show_x", "SHOW_", false, true}, {"", "", true, true},
  };
  for (const Compare& c : compares) {
    EXPECT_EQ(equalFold(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(startsWithFold(c.a, c.b), c.prefix) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace korq::ascii
