#pragma once
// The player's time: what time it is, and one wait over descriptors with a deadline. The
// steady clock waits in poll(); tests use a fake that needs no real time (fake_clock.h).
#include <poll.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>

#include "util/result.h"

namespace korq::player {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  // Waits until one of fds is ready or the deadline passes (without one: until one is
  // ready). On success the revents of fds tell which are ready; none when the deadline
  // passed. Fails only when the wait itself does.
  virtual Status wait(std::span<pollfd> fds, std::optional<TimePoint> deadline) = 0;
};

// std::chrono::steady_clock, and one poll() per wait.
std::unique_ptr<Clock> steadyClock();

}  // namespace korq::player
