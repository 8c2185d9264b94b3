/*
 * Passes bytes from signal handlers to a polling thread through a non-blocking pipe.
 */
#include "util/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace korq {

bool SignalPipe::open() {
  if (isOpen()) return true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  read_ = fds[0];
  write_.store(fds[1]);
  return true;
}

void SignalPipe::close() {
  // Withdrawn before it is closed, so a later poke() finds -1 rather than a stale descriptor.
  const int w = write_.exchange(-1);
  if (w >= 0) ::close(w);
  if (read_ >= 0) ::close(read_);
  read_ = -1;
}

void SignalPipe::poke(char what) {
  // The interrupted code may be about to read errno.
  const int saved = errno;
  const int fd = write_.load();
  if (fd >= 0 && ::write(fd, &what, 1) < 0) {
    // a full pipe already holds a wake-up
  }
  errno = saved;
}

std::string SignalPipe::take() {
  std::string seen;
  char buf[64];
  // An empty pipe makes read() fail instead of block, which ends the loop.
  for (ssize_t got; read_ >= 0 && (got = ::read(read_, buf, sizeof buf)) > 0;)
    seen.append(buf, static_cast<std::size_t>(got));
  return seen;
}

}  // namespace korq
