/*
 * Wraps Linux eventfds as wake-up flags: a signal leaves the descriptor readable until a drain
 * reads its counter back to zero, several signals merge into one, and a negative descriptor makes
 * signalling, draining and closing do nothing.
 */
#include "player/handoff.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace korq::player::detail {

int newEventFd() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void signalFd(int fd) {
  if (fd < 0) return;
  std::uint64_t one = 1;
  ssize_t n;
  do {
    n = ::write(fd, &one, sizeof one);
  } while (n < 0 && errno == EINTR);
}

void drainFd(int fd) {
  if (fd < 0) return;
  std::uint64_t count;
  ssize_t n;
  do {
    n = ::read(fd, &count, sizeof count);
  } while (n < 0 && errno == EINTR);
}

void closeFd(int fd) {
  if (fd >= 0) ::close(fd);
}

void waitEither(int a, int b) {
  struct pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  while (::poll(fds, b >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace korq::player::detail
