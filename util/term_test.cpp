/*
 * Checks utf8Locale against a table covering the order of the three variables, codeset spellings,
 * a modifier after '@', and empty or null values.
 */
#include "util/term.h"

#include <gtest/gtest.h>

namespace korq {
namespace {

TEST(Term, Utf8Locale) {
  struct Case {
    const char *lcAll, *lcCtype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, "en_US.ISO-8859-1", "C.UTF-8", false},  // LC_CTYPE before LANG
      {"C", "C.UTF-8", "C.UTF-8", false},                // LC_ALL before everything
      {"", "", "C.UTF-8", true},                         // empty is unset
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    // Null settings are printed as "-", since streaming a null character pointer is undefined; the
    // text identifies the failing row.
    EXPECT_EQ(utf8Locale(c.lcAll, c.lcCtype, c.lang), c.utf8)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace korq
