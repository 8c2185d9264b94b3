/*
 * Checks the duration parser and formatter against tables of literal cases, comparing exact
 * nanosecond counts and exact failure texts. The tests share no state; each walks its own table
 * and attaches the case's input to a failed expectation, so the wrong row can be found. Parsing
 * and formatting are tested apart, not as a round trip.
 */
#include "config/duration.h"

#include <gtest/gtest.h>

namespace korq {
namespace {

using std::chrono::nanoseconds;
constexpr long long kS = 1000000000LL;

// Both UTF-8 spellings of µs must parse: C2 B5 is the micro sign, CE BC the Greek mu. The last
// rows are the ends of the 64-bit range; the minimum is written as -max - 1 because its magnitude
// does not fit a long long literal.
TEST(ParseDuration, AcceptsTheFullGrammar) {
  struct Case {
    const char* text;
    long long ns;
  } cases[] = {
      {"0", 0},
      {"+0", 0},
      {"-0", 0},
      {"0s", 0},
      {"30s", 30 * kS},
      {"1m30s", 90 * kS},
      {"1.5h", 5400 * kS},
      {"-1.5h", -5400 * kS},
      {"+5m", 300 * kS},
      {".5s", kS / 2},
      {"1.s", kS},
      {"100ms", kS / 10},
      {"3us", 3000},
      {"3\xC2\xB5s", 3000},
      {"3\xCE\xBCs", 3000},
      {"12ns", 12},
      {"1h2m3s4ms5us6ns", 3723004005006LL},
      {"0.3333333333333333333h", 1200 * kS},
      {"9223372036854775807ns", 9223372036854775807LL},
      {"-9223372036854775808ns", (-9223372036854775807LL - 1)},
  };
  for (const auto& c : cases) {
    auto r = parseDuration(c.text);
    EXPECT_TRUE(r.ok()) << c.text << ": " << r.error();
    EXPECT_EQ(*r, nanoseconds(c.ns)) << c.text;
  }
}

// Overflow shares the general message: 3000000h would be 1.08e19 ns, past the limit of about
// 9.22e18.
TEST(ParseDuration, FailuresNameTheText) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "time: invalid duration \"\""},
      {"30", "time: missing unit in duration \"30\""},
      {"1h30", "time: missing unit in duration \"1h30\""},
      {"30 s", "time: unknown unit \" s\" in duration \"30 s\""},
      {"3d", "time: unknown unit \"d\" in duration \"3d\""},
      {"abc", "time: invalid duration \"abc\""},
      {".s", "time: invalid duration \".s\""},
      {"-", "time: invalid duration \"-\""},
      {"s", "time: invalid duration \"s\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"3000000h", "time: invalid duration \"3000000h\""},
  };
  for (const auto& c : cases) {
    auto r = parseDuration(c.text);
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

// Zero seconds are kept after larger units: 5400 s prints as 1h30m0s.
TEST(FormatDuration, CanonicalText) {
  struct Case {
    long long ns;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {1100, "1.1\xC2\xB5s"},
      {2200000, "2.2ms"},
      {30 * kS, "30s"},
      {90 * kS, "1m30s"},
      {5400 * kS, "1h30m0s"},
      {-kS / 2, "-500ms"},
      {3723004005006LL, "1h2m3.004005006s"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(nanoseconds(c.ns)), c.text) << c.ns;
}

}  // namespace
}  // namespace korq
