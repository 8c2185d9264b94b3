/*
 * Turns the words after watch into a WatchPlan and formats an interval for display. parseWatch
 * splits off the first word, takes the count after an x from it and hands what stands before the x
 * to parseSeconds, which works in whole milliseconds so that no rounding enters. The check against
 * the shortest and longest interval comes last, in parseWatch.
 */
#include "watch/command.h"

#include "util/ascii.h"
#include "util/visible.h"

namespace korq::watch {
namespace {

std::string usageHint() {
  return std::string(" (") + std::string(kWatchUsage) +
         ", e.g. watch 5 M::cpu or watch 5x10 M::cpu)";
}

// A decimal number of seconds in milliseconds, nothing but digits and at most one point;
// rejects more than three decimals that are not zeros and anything above the maximum.
Result<long long> parseSeconds(std::string_view s) {
  long long whole = 0;
  long long millis = 0;
  int decimals = 0;
  bool point = false, digits = false;
  for (char c : s) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (!ascii::isDigit(c)) return fail("not a number");
    digits = true;
    const int d = c - '0';
    if (!point) {
      whole = whole * 10 + d;
      // whole is in seconds and the bound is 1000 times a millisecond count, so this only keeps
      // the arithmetic from overflowing; 86401 passes here and meets the one-day check in
      // parseWatch.
      if (whole > 1000 * kMaxInterval.count()) return fail("too long");
    } else if (++decimals <= 3) {
      millis = millis * 10 + d;
    } else if (d != 0) {
      return fail("finer than a millisecond");
    }
  }
  if (!digits) return fail("not a number");
  // Scales to thousandths: .75 leaves millis at 75 after two decimals, and one more step makes it
  // 750.
  for (; decimals < 3; ++decimals) millis *= 10;
  return whole * 1000 + millis;
}

}  // namespace

Result<WatchPlan> parseWatch(std::string_view args) {
  if (args.empty()) return fail("watch needs the seconds between runs" + usageHint());
  const std::size_t space = args.find(' ');
  const std::string_view first = args.substr(0, space);
  WatchPlan plan;
  if (space != std::string_view::npos) plan.query = std::string(args.substr(space + 1));

  std::string_view seconds = first;
  const std::size_t x = first.find_first_of("xX");
  if (x != std::string_view::npos) {
    seconds = first.substr(0, x);
    const std::string_view count = first.substr(x + 1);
    // At most nine digits, so std::stoll cannot throw for a count out of range.
    bool ok = !count.empty() && count.size() <= 9;
    for (char c : count) ok = ok && ascii::isDigit(c);
    if (ok) plan.count = std::stoll(std::string(count));
    // Zero is refused because a count of 0 in the plan means that the watch runs until stopped.
    if (!ok || plan.count < 1) {
      return fail("watch: the count after x must be a whole number from 1, not \"" +
                  visible(count) + "\"" + usageHint());
    }
  }
  auto ms = parseSeconds(seconds);
  if (!ms) {
    return fail("watch: \"" + visible(seconds) + "\" is not a number of seconds" + usageHint());
  }
  if (*ms < kMinInterval.count()) return fail("watch: the interval must be at least 0.5 seconds");
  if (*ms > kMaxInterval.count()) return fail("watch: the interval can be a day at most");
  plan.interval = std::chrono::milliseconds(*ms);
  return plan;
}

std::string intervalText(std::chrono::milliseconds interval) {
  std::string s = std::to_string(interval.count() / 1000);
  if (long long frac = interval.count() % 1000) {
    // Adding 1000 keeps leading zeros: 5 gives 1005, then 005. frac is not zero, so the loop below
    // stops at a digit.
    std::string f = std::to_string(1000 + frac).substr(1);
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s + "s";
}

}  // namespace korq::watch
