#include "config/duration.h"

#include <cstdint>
#include <utility>

namespace korq {
namespace {

constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;

}  // namespace

std::string quoteDurationText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits of s as an integer; false on overflow past 2^63.
bool leadingInt(std::string_view& s, std::uint64_t& x) {
  std::size_t i = 0;
  x = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (x > kLimit / 10) return false;
    x = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (x > kLimit) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Leading fraction digits: value and scale (10^digits kept); digits beyond what fits are
// dropped rather than failing.
void leadingFraction(std::string_view& s, std::uint64_t& x, double& scale) {
  std::size_t i = 0;
  x = 0;
  scale = 1;
  bool overflow = false;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (overflow) continue;
    if (x > (kLimit - 1) / 10) {
      overflow = true;
      continue;
    }
    std::uint64_t y = x * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (y > kLimit) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
}

bool unitValue(std::string_view u, std::uint64_t& v) {
  static constexpr std::pair<std::string_view, std::uint64_t> units[] = {
      {"ns", 1},
      {"us", 1000},
      {"\xC2\xB5s", 1000},  // U+00B5 micro sign
      {"\xCE\xBCs", 1000},  // U+03BC Greek small mu
      {"ms", 1000000},
      {"s", 1000000000},
      {"m", 60ull * 1000000000},
      {"h", 3600ull * 1000000000},
  };
  for (const auto& [name, value] : units) {
    if (name == u) {
      v = value;
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::chrono::nanoseconds> parseDuration(std::string_view text) {
  const std::string invalid = "time: invalid duration " + quoteDurationText(text);
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) {
    return fail(invalid);
  }
  std::uint64_t d = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) {
      return fail(invalid);
    }
    std::uint64_t v = 0, f = 0;
    double scale = 1;
    std::size_t before = s.size();
    if (!leadingInt(s, v)) {
      return fail(invalid);
    }
    bool pre = before != s.size();
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      before = s.size();
      leadingFraction(s, f, scale);
      post = before != s.size();
    }
    if (!pre && !post) {
      return fail(invalid);
    }
    std::size_t i = 0;
    while (i < s.size() && s[i] != '.' && !isDigit(s[i])) ++i;
    if (i == 0) {
      return fail("time: missing unit in duration " + quoteDurationText(text));
    }
    std::string_view u = s.substr(0, i);
    s.remove_prefix(i);
    std::uint64_t unit = 0;
    if (!unitValue(u, unit)) {
      return fail("time: unknown unit " + quoteDurationText(u) + " in duration " + quoteDurationText(text));
    }
    if (v > kLimit / unit) {
      return fail(invalid);
    }
    v *= unit;
    if (f > 0) {
      v += static_cast<std::uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kLimit) {
        return fail(invalid);
      }
    }
    d += v;
    if (d > kLimit) {
      return fail(invalid);
    }
  }
  if (neg) {
    return std::chrono::nanoseconds(static_cast<std::int64_t>(0 - d));
  }
  if (d > kLimit - 1) {
    return fail(invalid);
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(d));
}

namespace {

// Prepends the fraction digits of v (prec of them, trailing zeros dropped, with the
// point) to out and returns v without them.
std::uint64_t prependFrac(std::string& out, std::uint64_t v, int prec) {
  std::string digits;
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    auto digit = static_cast<char>('0' + v % 10);
    print = print || digit != '0';
    if (print) digits.insert(digits.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(0, "." + digits);
  return v;
}

void prependInt(std::string& out, std::uint64_t v) { out.insert(0, std::to_string(v)); }

}  // namespace

std::string formatDuration(std::chrono::nanoseconds dur) {
  const std::int64_t d = dur.count();
  const bool neg = d < 0;
  std::uint64_t u = static_cast<std::uint64_t>(d);
  if (neg) u = 0 - u;
  std::string out;
  if (u < 1000000000ull) {
    int prec = 0;
    if (u == 0) return "0s";
    if (u < 1000ull) {
      out = "ns";
    } else if (u < 1000000ull) {
      prec = 3;
      out = "\xC2\xB5s";
    } else {
      prec = 6;
      out = "ms";
    }
    u = prependFrac(out, u, prec);
    prependInt(out, u);
  } else {
    out = "s";
    u = prependFrac(out, u, 9);
    prependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out.insert(0, "m");
      prependInt(out, u % 60);
      u /= 60;
      if (u > 0) {
        out.insert(0, "h");
        prependInt(out, u);
      }
    }
  }
  if (neg) out.insert(0, "-");
  return out;
}

}  // namespace korq
