#pragma once
// A clock for tests that takes no real time. A wait with a deadline ends at once with the
// time moved to its deadline, unless a descriptor is ready already or a scripted action (a
// key press, a hang-up) due by then makes one ready: the time moves to that action and the
// wait ends there. A wait without a deadline blocks until a descriptor is ready (another
// thread's doing); the time stands still meanwhile. After runScriptWhenIdle() it runs the
// next scripted action instead, and fails when there is none (a test driving the player on
// one thread never hangs).
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "player/clock.h"

namespace korq::player::testing {

class FakeClock final : public Clock {
 public:
  static constexpr TimePoint kStart{std::chrono::hours(1)};

  // Runs action once the time reaches kStart + after (set up before the clock is used).
  void at(std::chrono::milliseconds after, std::function<void()> action) {
    std::lock_guard lk(mu_);
    script_.emplace(kStart + after, std::move(action));
  }
  void runScriptWhenIdle() {
    std::lock_guard lk(mu_);
    idle_ = true;
  }
  // The length of every wait with a deadline that was asked for, in order.
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard lk(mu_);
    return waits_;
  }
  std::chrono::milliseconds elapsed() const {
    std::lock_guard lk(mu_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - kStart);
  }

  TimePoint now() override {
    std::lock_guard lk(mu_);
    return now_;
  }

  Status wait(std::span<pollfd> fds, std::optional<TimePoint> deadline) override {
    if (deadline) {
      std::lock_guard lk(mu_);
      waits_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now_));
    }
    for (;;) {
      if (pollFor(fds, 0) > 0) return {};
      bool idle;
      {
        std::lock_guard lk(mu_);
        idle = idle_;
      }
      if (!deadline && !idle) {
        pollFor(fds, -1);
        return {};
      }
      std::function<void()> action;
      {
        std::lock_guard lk(mu_);
        if (script_.empty() || (deadline && script_.begin()->first > *deadline)) {
          if (!deadline) return fail("fake clock: a wait without end, and nothing scripted");
          now_ = std::max(now_, *deadline);
          return {};  // poll() left every revents 0
        }
        now_ = std::max(now_, script_.begin()->first);
        action = std::move(script_.begin()->second);
        script_.erase(script_.begin());
      }
      action();
    }
  }

 private:
  static int pollFor(std::span<pollfd> fds, int timeout) {
    int r;
    while ((r = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout)) < 0 &&
           errno == EINTR) {
    }
    return r;
  }

  mutable std::mutex mu_;
  TimePoint now_ = kStart;
  std::multimap<TimePoint, std::function<void()>> script_;
  std::vector<std::chrono::milliseconds> waits_;
  bool idle_ = false;
};

}  // namespace korq::player::testing
