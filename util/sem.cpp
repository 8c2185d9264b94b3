#include "util/sem.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace korq {
namespace detail {

// The fd is only a poll() source; wait() uses the condition variable, so the signal still
// works (outside multi-way waits) when no fd could be made.
struct SemState {
  SemState() {
    efd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (efd < 0) {
      int p[2];
      if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
        efd = p[0];
        wfd = p[1];
      }
    } else {
      wfd = efd;
    }
  }
  ~SemState() {
    if (wfd >= 0 && wfd != efd) ::close(wfd);
    if (efd >= 0) ::close(efd);
  }
  SemState(const SemState&) = delete;
  SemState& operator=(const SemState&) = delete;

  int efd = -1;
  int wfd = -1;
  std::atomic<bool> closed{false};
  std::mutex mu;
  std::condition_variable cv;
};

}  // namespace detail

Sem::Sem() : s_(std::make_shared<detail::SemState>()) {}

void Sem::close() {
  if (s_->closed.exchange(true)) return;
  if (s_->wfd >= 0) {
    uint64_t one = 1;
    ssize_t n;
    do {
      n = ::write(s_->wfd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
  }
  {
    // Taken so a waiter between its check and its sleep cannot miss the notify.
    std::lock_guard lk(s_->mu);
  }
  s_->cv.notify_all();
}

bool Sem::closed() const { return s_->closed.load(); }

int SemHandle::fd() const { return s_->efd; }

bool SemHandle::ready() const { return s_->closed.load(); }

bool SemHandle::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lk(s_->mu);
  return s_->cv.wait_for(lk, timeout, [this] { return s_->closed.load(); });
}

void SemHandle::wait() const {
  std::unique_lock lk(s_->mu);
  s_->cv.wait(lk, [this] { return s_->closed.load(); });
}

}  // namespace korq
