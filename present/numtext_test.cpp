/*
 * Checks the number conversions against slower references instead of against expected texts
 * written by hand. appendFixed6 must match fmt byte for byte, and numberAsInt64 and numberAsDouble
 * must accept, refuse and yield the same as json::parseInt64 and json::parseDouble. Each test
 * first fills a vector with chosen edge values, adds pseudo-random ones, then runs the comparison
 * over the whole list. A new edge case therefore needs only its input, not its result.
 */
#include "present/numtext.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lib/json/document.h"

namespace korq {
namespace {

std::string fixed6(double v) {
  std::string out;
  appendFixed6(out, v);
  return out;
}

// The fast form against the general formatter: hard values, every tie of the seventh
// decimal that a double can hold exactly, and random doubles of every magnitude.
TEST(NumberText, FixedSixDecimalsAsTheGeneralFormatter) {
  // 0.0078125 times 10^6 is 7812.5 and rounds down to the even 7812, while 0.0234375 gives 23437.5
  // and rounds up to 23438. 2^61 is still done by the integer shift; 2^62 and above go to the
  // general formatter. 1e15 scales to 10^21, past 64 bits, so it needs the wide division.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.0078125,
                                -0.0078125,
                                0.0234375,
                                0.5,
                                1.5,
                                2.5,
                                0.0000005,
                                0.0000015,
                                2.5e-7,
                                4.9999999e-7,
                                1.0000005,
                                99999999.9999995,
                                1e-300,
                                -1e-300,
                                5e-324,
                                2.2250738585072014e-308,
                                9007199254740993.0,
                                4503599627370495.5,
                                4503599627370496.5,
                                std::ldexp(1.0, 61),
                                std::ldexp(1.0, 62),
                                std::ldexp(1.0, 63) - 1024,
                                1e15,
                                1e21,
                                1e22,
                                1.7976931348623157e308,
                                -1.7976931348623157e308,
                                std::numeric_limits<double>::infinity()};
  // Scaled by 10^6, k / 2^7 is k * 15625 / 2, which ends in exactly one half for odd k. Larger n
  // leave longer remainders on either side of the half.
  for (int n = 7; n <= 40; ++n) {  // k / 2^n with k odd: exact binary fractions
    for (std::uint64_t k : {1ull, 3ull, 5ull, 7ull, 9ull, 12345ull, 999999ull, 1234567ull}) {
      values.push_back(std::ldexp(static_cast<double>(k), -n));
      values.push_back(-std::ldexp(static_cast<double>(k), -n));
    }
  }
  // A fixed seed, so a failure comes back on the next run.
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> unit(0, 1);
  std::uniform_int_distribution<int> exponent(-40, 30);
  for (int i = 0; i < 6000; ++i) {
    values.push_back((unit(rng) - 0.3) * std::pow(10.0, exponent(rng)));
    // Raw bits reach exponents the scaled values above do not, infinities and subnormals included.
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isnan(d)) values.push_back(d);
    // seven-decimal texts read back, as in a reply
    values.push_back(std::stod(fmt::format("{}.{:07}", rng() % 100000, rng() % 10000000)));
  }
  for (double v : values) ASSERT_EQ(fixed6(v), fmt::format("{:.6f}", v)) << fmt::format("{}", v);
}

// Same answers as the checking conversions, for every kind of number text.
TEST(NumberText, ConversionsAsTheCheckingOnes) {
  // Lengths matter here: up to 18 digits are converted directly, 19 are left to json::parseInt64
  // as they may overflow, and 20 are refused unread.
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "7",
                                    "-7",
                                    "42",
                                    "42.0",
                                    "1e3",
                                    "1E+2",
                                    "-0.0",
                                    "123456789012345678",
                                    "-123456789012345678",
                                    "1234567890123456789",
                                    "9223372036854775807",
                                    "9223372036854775808",
                                    "-9223372036854775808",
                                    "-9223372036854775809",
                                    "99999999999999999999",
                                    "18446744073709551616",
                                    "1.5",
                                    "1e400",
                                    "-1E400",
                                    "1e-400",
                                    "-1e-400",
                                    "5e-324",
                                    "2.2250738585072014e-308",
                                    "0.0000005",
                                    "123456789.123456789"};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    texts.push_back(std::to_string(static_cast<std::int64_t>(rng())));
    // The random shift varies the digit count, so texts both under and over the eight-digit step
    // occur.
    texts.push_back(std::to_string(static_cast<std::int64_t>(rng() >> (rng() % 64))));
    // With eight digits before the point, the eight-digit step succeeds and the loop after it must
    // still refuse the point.
    texts.push_back(std::to_string(rng() % 100000000) + "." + std::to_string(rng() % 1000));
    texts.push_back(fmt::format("{}.{}e{}", rng() % 1000, rng() % 100000, int(rng() % 80) - 40));
  }
  for (const std::string& t : texts) {
    std::int64_t a = 0, b = 0;
    const bool isInt = numberAsInt64(t, &a);
    ASSERT_EQ(isInt, json::parseInt64(t, &b)) << t;
    // Compared only on success, as a refused text may leave the output unset.
    if (isInt) {
      EXPECT_EQ(a, b) << t;
    }
    double x = 0, y = 0;
    const bool isDouble = numberAsDouble(t, &x);
    ASSERT_EQ(isDouble, json::parseDouble(t, &y)) << t;
    if (isDouble) {
      // Bytes, not ==, which would take -0.0 and 0.0 as equal.
      EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << t;
    }
  }
}

}  // namespace
}  // namespace korq
