/*
 * Checks parseWatch and intervalText through inputs and their expected results. Accepted lines are
 * compared as whole plans, while refused lines are matched on a part of the message.
 */
#include "watch/command.h"

#include <gtest/gtest.h>

namespace korq::watch {
namespace {

using namespace std::chrono_literals;

// 1.5000 passes because decimals past the third may be zeros, and 1X3 shows that the x may be a
// capital. A plan without a count holds 0, and one without a query holds an empty string.
TEST(ParseWatch, AcceptsSecondsCountAndQuery) {
  struct Case {
    std::string args;
    WatchPlan want;
  } cases[] = {
      {"5 M::cpu", {5000ms, 0, "M::cpu"}},
      {"5", {5000ms, 0, ""}},
      {"0.5 M::cpu", {500ms, 0, "M::cpu"}},
      {".75 q", {750ms, 0, "q"}},
      {"2.250 q", {2250ms, 0, "q"}},
      {"1.5000 q", {1500ms, 0, "q"}},
      {"5x10 M::cpu where host = 'a b'", {5000ms, 10, "M::cpu where host = 'a b'"}},
      {"1X3", {1000ms, 3, ""}},
      {"86400 q", {86400000ms, 0, "q"}},
  };
  for (const Case& c : cases) {
    auto got = parseWatch(c.args);
    ASSERT_TRUE(got) << c.args << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.args;
  }
}

// 86401 and the long row of nines fail at different points: the first parses and meets the one-day
// check, the second stops parseSeconds before it can overflow and is reported as not a number. The
// last case checks that typed control bytes come back escaped.
TEST(ParseWatch, RejectsWithAMessageThatSaysWhy) {
  struct Case {
    std::string args;
    std::string says;
  } cases[] = {
      {"", "watch needs the seconds between runs (watch SECONDS[xCOUNT] [QUERY]"},
      {"M::cpu", "watch: \"M::cpu\" is not a number of seconds"},
      {"0.4 M::cpu", "at least 0.5 seconds"},
      {"0 M::cpu", "at least 0.5 seconds"},
      {"-1 M::cpu", "is not a number of seconds"},
      {"1e3 q", "is not a number of seconds"},
      {"1.2.3 q", "is not a number of seconds"},
      {". q", "is not a number of seconds"},
      {"1.0001 q", "is not a number of seconds"},
      {"86401 q", "a day at most"},
      {"99999999999999999999 q", "is not a number of seconds"},
      {"5x0 q", "the count after x must be a whole number from 1, not \"0\""},
      {"5x q", "the count after x"},
      {"5x-2 q", "the count after x"},
      {"5x1.5 q", "the count after x"},
      {"5x9999999999 q", "the count after x"},
      {"\x1b[2J q", "\"\\x1b[2J\" is not"},
  };
  for (const Case& c : cases) {
    auto got = parseWatch(c.args);
    ASSERT_FALSE(got) << c.args;
    EXPECT_NE(got.error().find(c.says), std::string::npos) << c.args << ": " << got.error();
  }
}

TEST(IntervalText, ShowsSecondsWithoutTrailingZeros) {
  EXPECT_EQ(intervalText(5000ms), "5s");
  EXPECT_EQ(intervalText(500ms), "0.5s");
  EXPECT_EQ(intervalText(2250ms), "2.25s");
  // Zeros right after the point must stay; only those at the end go.
  EXPECT_EQ(intervalText(1005ms), "1.005s");
}

}  // namespace
}  // namespace korq::watch
