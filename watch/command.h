#pragma once
// The watch command's words: how often, how many times, and which query.
#include <chrono>
#include <string>
#include <string_view>

#include "util/result.h"

namespace korq::watch {

// The shortest interval between the starts of two runs, and the longest (a day).
inline constexpr std::chrono::milliseconds kMinInterval{500};
inline constexpr std::chrono::milliseconds kMaxInterval{86'400'000};

struct WatchPlan {
  std::chrono::milliseconds interval{0};
  long long count = 0;  // runs before the watch ends by itself; 0: until stopped
  std::string query;    // empty: the last query sent
  bool operator==(const WatchPlan&) const = default;
};

// Reads the words after "watch" in a normalised line: "SECONDS [QUERY]" or
// "SECONDSxCOUNT [QUERY]" (x in any letter case). SECONDS is a decimal number (5, 2.5, .5)
// of at least 0.5, kept to the millisecond; COUNT a whole number from 1. Everything after the
// first word is the query, as typed.
Result<WatchPlan> parseWatch(std::string_view args);

// How the command is written, for help and the error messages.
inline constexpr std::string_view kWatchUsage = "watch SECONDS[xCOUNT] [QUERY]";

// The interval as the header shows it: "5s", "0.5s", "2.25s".
std::string intervalText(std::chrono::milliseconds interval);

}  // namespace korq::watch
