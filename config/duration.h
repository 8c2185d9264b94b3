#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "util/result.h"

namespace korq {

// Parses a duration text: an optional sign, then one or more decimal numbers (with an
// optional fraction) each followed by a unit ns, us, µs, ms, s, m or h; a lone "0" is
// allowed. Failures name the text, e.g. `time: invalid duration "x"`.
Result<std::chrono::nanoseconds> parseDuration(std::string_view text);

// A text in double quotes, with quotes and backslashes escaped, as the failures above show it.
std::string quoteDurationText(std::string_view text);

// The canonical text of a duration: "1h2m3.5s", "1.5ms", "0s".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace korq
