#include "present/numtext.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <charconv>
#include <cstring>
#include <iterator>

#include "lib/json/document.h"

namespace korq {

bool numberAsInt64(std::string_view text, std::int64_t* out) {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  const auto digits = static_cast<std::size_t>(end - p);
  if (digits == 0 || digits > 19) return false;
  if (digits == 19) return json::parseInt64(text, out);  // may lie outside the range
  std::uint64_t v = 0;
  if (digits >= 8 && json::detail::eightDigits(p)) {
    // Eight digits at once (time stamps in milliseconds have thirteen).
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    w -= 0x3030303030303030;
    w = (w * 10) + (w >> 8);
    w = (((w & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((w >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    v = static_cast<std::uint32_t>(w);
    p += 8;
  }
  for (; p < end; ++p) {
    const auto d = static_cast<unsigned char>(*p - '0');
    if (d > 9) return false;  // a fraction or an exponent
    v = v * 10 + d;
  }
  *out = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  return true;
}

std::string conversionFailure(std::string_view function, std::string_view text, bool outOfRange) {
  return fmt::format("strconv.{}: parsing \"{}\": {}", function, text,
                     outOfRange ? "value out of range" : "invalid syntax");
}

bool numberAsDouble(std::string_view text, double* out) {
  double v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc() && ptr == text.data() + text.size()) {
    *out = v;
    return true;
  }
  return json::parseDouble(text, out);  // beyond the range either way: too large or too small
}

namespace {

__extension__ typedef unsigned __int128 Wide;  // the exact product of a double and 10^6

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

void appendFixed6(std::string& out, double value) {
  // value = m * 2^e exactly; q = value * 10^6 rounded to the nearest, ties to even, from the
  // exact product (at most 73 bits), so no rounding happens before the last step.
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t(1) << 52) - 1);
  if (biased == 0x7FF || biased >= 1075 + 10) {
    // Infinities, NaN and values from 2^62 on: the general formatter.
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("{:.6f}"), value);
    return;
  }
  const std::uint64_t m = biased ? fraction | (std::uint64_t(1) << 52) : fraction;
  const int e = biased ? biased - 1075 : -1074;
  std::uint64_t ip, fp;
  if (e >= 0) {
    ip = m << e;  // an integer below 2^63
    fp = 0;
  } else {
    const int s = -e;
    const Wide product = static_cast<Wide>(m) * 1000000u;
    Wide q = 0;
    if (s <= 74) {  // otherwise the product is below half a unit: q stays 0
      q = product >> s;
      const Wide rest = product - (q << s);
      const Wide half = static_cast<Wide>(1) << (s - 1);
      if (rest > half || (rest == half && (q & 1))) ++q;
    }
    if (q >> 64) {
      ip = static_cast<std::uint64_t>(q / 1000000u);
      fp = static_cast<std::uint64_t>(q % 1000000u);
    } else {  // below 2^64, as nearly always: the cheaper division
      const auto q64 = static_cast<std::uint64_t>(q);
      ip = q64 / 1000000u;
      fp = q64 % 1000000u;
    }
  }
  char buf[40];
  char* p = buf + sizeof buf;
  for (int i = 0; i < 3; ++i) {
    p -= 2;
    std::memcpy(p, kTwoDigits + 2 * (fp % 100), 2);
    fp /= 100;
  }
  *--p = '.';
  do {
    *--p = static_cast<char>('0' + ip % 10);
    ip /= 10;
  } while (ip);
  if (negative) *--p = '-';
  out.append(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

}  // namespace korq
