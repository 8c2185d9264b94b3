#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace korq {

struct DurationResult {
  std::chrono::nanoseconds value{0};
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

// Parses a duration text: an optional sign, then one or more decimal numbers (with an
// optional fraction) each followed by a unit ns, us, µs, ms, s, m or h; a lone "0" is
// allowed. Failures name the text, e.g. `time: invalid duration "x"`.
DurationResult parseDuration(std::string_view text);

// The canonical text of a duration: "1h2m3.5s", "1.5ms", "0s".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace korq
