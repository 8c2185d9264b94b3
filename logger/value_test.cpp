/*
 * Checks the three output forms against exact strings: joined values, printf conversions and JSON
 * members. joined and printfed build the Arg array themselves and call the append functions, while
 * the pairs test goes through renderPairs, so makeArg's choice of kind is exercised in each test.
 * Texts and custom values are viewed, not copied, so they have to live until the helper returns.
 */
#include "logger/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "util/error.h"

// Has a fmt formatter and no conversion to text, so makeArg captures it as the custom kind.
struct Point {
  int x, y;
};
template <>
struct fmt::formatter<Point> : fmt::formatter<std::string_view> {
  auto format(const Point& p, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "({},{})", p.x, p.y);
  }
};

namespace korq::log {
namespace {

template <class... A>
std::string joined(const A&... a) {
  const Arg args[] = {makeArg(a)...};
  std::string out;
  appendJoined(out, args, sizeof...(A));
  return out;
}

template <class... A>
std::string printfed(std::string_view f, const A&... a) {
  // The spare Arg keeps the array from having zero length when a format is tested without
  // arguments; sizeof...(A) leaves it out of the count.
  const Arg args[] = {makeArg(a)..., Arg{}};
  std::string out;
  appendPrintf(out, f, args, sizeof...(A));
  return out;
}

// An error counts as a non-text although it prints its message: no space after "failed:" because
// that neighbour is a text, but one between err and 7.
TEST(LogPlain, SpaceOnlyBetweenTwoNonTexts) {
  const std::string s = "str";
  const korq::Error err("boom");
  EXPECT_EQ(joined("only"), "only");
  EXPECT_EQ(joined("a", "b"), "ab");
  EXPECT_EQ(joined(1, 2, 3), "1 2 3");
  EXPECT_EQ(joined("n=", 1, 2, "!"), "n=1 2!");
  EXPECT_EQ(joined("failed:", err), "failed:boom");
  EXPECT_EQ(joined(err, 7), "boom 7");
  EXPECT_EQ(joined(s, std::string_view("v"), true, 2.5, nullptr), "strvtrue 2.5 <nil>");
  EXPECT_EQ(joined(-3, 18446744073709551615ULL, 1e21, 0.1), "-3 18446744073709551615 1e+21 0.1");
  EXPECT_EQ(joined(Point{1, 2}, Point{3, 4}), "(1,2) (3,4)");
  EXPECT_EQ(joined(std::nan(""), -std::numeric_limits<double>::infinity()), "NaN -Inf");
}

// Accented characters are written as bytes to show that width and precision count code points: é
// is two bytes yet gets two spaces under %3s.
TEST(LogPrintf, Conversions) {
  const korq::Error err("no such file");
  const struct {
    std::string got, want;
  } cases[] = {
      {printfed("plain 100%%"), "plain 100%"},
      {printfed("%s and %s", "text", std::string("str")), "text and str"},
      {printfed("%v|%s|%t", 42, 4.25, true), "42|4.25|true"},
      {printfed("load: %v", err), "load: no such file"},
      {printfed("%+#v", Point{1, 2}), "(1,2)"},
      {printfed("[%5s][%-5s][%.2s]", "ab", "ab", "abcd"), "[   ab][ab   ][ab]"},
      {printfed("[%3s][%.1s]", "\xc3\xa9", "\xc3\xa9\xc3\xa9"), "[  \xc3\xa9][\xc3\xa9]"},
      {printfed("%d %5d %-3d| %05d %+d", 7, 42, 1, -42, 3), "7    42 1  | -0042 +3"},
      {printfed("%ld %lld %zu %u", 1L, 2LL, size_t{3}, 4u), "1 2 3 4"},
      {printfed("%x %X %o %#x", 255, 255, 8, 255), "ff FF 10 0xff"},
      {printfed("%.6f %.03f %.2f %e %g", 1.5, 2.0, 3.14159, 1234.5, 0.5),
       "1.500000 2.000 3.14 1.234500e+03 0.5"},
      {printfed("%.2f", 3), "3.00"},
      {printfed("%c%c", 'k', 0x20AC), "k\xe2\x82\xac"},
      {printfed("%q", "a\"b"), R"("a\"b")"},
      {printfed("%x", "hi"), "6869"},
      {printfed("%d", "text"), "text"},
      {printfed("%d %d", 1), "1 %!d(MISSING)"},
      {printfed("%z", 5), "%!z(5)"},
      {printfed("tail %"), "tail %!(NOVERB)"},
      {printfed("%s", static_cast<const char*>(nullptr)), "<nil>"},
      {printfed("extra", 1), "extra"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(LogPairs, JsonMembers) {
  const korq::Error err("bad");
  EXPECT_EQ(renderPairs(), "");
  EXPECT_EQ(renderPairs("s", "x\"y", "n", -1, "u", 7u, "f", 0.5, "b", false),
            R"("s":"x\"y","n":-1,"u":7,"f":0.5,"b":false)");
  // The raw string uses the delimiter x because the rendered point ends in )", which would close a
  // plain raw string early.
  EXPECT_EQ(renderPairs("err", err, "nil", nullptr, "p", Point{1, 2}, "c", 'z'),
            R"x("err":"bad","nil":null,"p":"(1,2)","c":"z")x");
  EXPECT_EQ(renderPairs("nan", std::nan(""), "inf", std::numeric_limits<double>::infinity()),
            R"("nan":"NaN","inf":"+Inf")");
  EXPECT_EQ(renderPairs("k\n", std::string("v")), R"("k\n":"v")");
}

}  // namespace
}  // namespace korq::log
