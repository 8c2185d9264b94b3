#pragma once
// Tests assert events, never how long something took. Where a test still has to wait (for an
// expected event) or to set a time limit, the time is multiplied by kSlowdown: 1 normally,
// more in the sanitizer build, whose code runs several times slower (KORQ_TEST_SLOWDOWN).
#include <chrono>

namespace korq::testing {

inline constexpr int kSlowdown = KORQ_TEST_SLOWDOWN;

constexpr std::chrono::milliseconds scaled(std::chrono::milliseconds t) { return t * kSlowdown; }

}  // namespace korq::testing
