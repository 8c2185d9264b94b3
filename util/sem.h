#pragma once
#include <chrono>
#include <memory>

namespace korq {

namespace detail {
struct SemState;
}

// The waitable side of a Sem. Never ready while the signal is open; ready from its close on,
// for every waiter and every later wait. fd() becomes readable on close and stays readable,
// so it can join a poll() with other sources; do not read from it.
class SemHandle {
 public:
  int fd() const;
  bool ready() const;
  // Blocks until the signal is closed or timeout passes; true when closed.
  bool wait(std::chrono::milliseconds timeout) const;
  // Blocks until the signal is closed.
  void wait() const;

 private:
  friend class Sem;
  explicit SemHandle(std::shared_ptr<detail::SemState> s) : s_(std::move(s)) {}
  std::shared_ptr<detail::SemState> s_;
};

// Close-once signal: starts open, is closed once, stays closed. Any thread may close it
// or wait on it.
class Sem {
 public:
  Sem();
  // Closes the signal if it is open; later and concurrent calls do nothing.
  void close();
  SemHandle wait() const { return SemHandle(s_); }
  bool closed() const;

 private:
  std::shared_ptr<detail::SemState> s_;
};

}  // namespace korq
