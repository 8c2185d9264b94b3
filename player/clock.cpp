/*
 * Waits for descriptors or a deadline by calling poll() in a loop, working out the remaining time
 * afresh on each round.
 */
#include "player/clock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

namespace korq::player {
namespace {

class SteadyClock final : public Clock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }

  Status wait(std::span<pollfd> fds, std::optional<TimePoint> deadline) override {
    for (;;) {
      int timeout = -1;
      if (deadline) {
        // Rounding up avoids a busy loop: with 300 µs left, rounding down would give a timeout of
        // 0 again and again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now());
        // A passed deadline becomes 0, which polls without blocking; a negative timeout would
        // block with no limit.
        timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
      }
      const int r = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
      if (r < 0) {
        if (errno == EINTR) continue;
        return fail(std::string("poll: ") + std::strerror(errno));
      }
      // poll() may come back a little before the deadline: wait the rest.
      if (r == 0 && deadline && now() < *deadline) continue;
      return {};
    }
  }
};

}  // namespace

std::unique_ptr<Clock> steadyClock() { return std::make_unique<SteadyClock>(); }

}  // namespace korq::player
