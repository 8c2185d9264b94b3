#include "lib/lineedit/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "util/platform.h"

namespace korq::lineedit {
namespace {

// The raw-mode state lives outside any object so that signal handlers and exit hooks can
// undo it: the descriptor in raw mode (-1: none), its earlier modes, where to write.
std::atomic<int> rawIn{-1};
std::atomic<int> rawOut{-1};
struct termios savedModes;

// Write end of the self-pipe that SIGWINCH pokes, and the handler it replaced.
std::atomic<int> wakeFd{-1};
struct sigaction previousWinch;

void onWindowChange(int) {
  int saved = errno;
  int fd = wakeFd.load();
  if (fd >= 0 && ::write(fd, "w", 1) < 0) {
    // full pipe: a wake-up is pending anyway
  }
  errno = saved;
}

}  // namespace

bool Terminal::isTerminal(int fd) { return ::isatty(fd) == 1; }

Terminal::Terminal(int inFd, int outFd) : in_(inFd), out_(outFd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    wakeFd.store(wakeWrite_);
    struct sigaction sa {};
    sa.sa_handler = onWindowChange;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &sa, &previousWinch);
  }
}

Terminal::~Terminal() {
  restoreNow();
  if (wakeRead_ >= 0) {
    ::sigaction(SIGWINCH, &previousWinch, nullptr);
    wakeFd.store(-1);
    ::close(wakeRead_);
    ::close(wakeWrite_);
  }
}

Terminal::RawMode::RawMode(Terminal& t) {
  struct termios modes;
  if (rawIn.load() >= 0 || ::tcgetattr(t.in_, &modes) != 0) return;
  savedModes = modes;
  modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_cflag |= CS8;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // TCSADRAIN, not TCSAFLUSH: keys typed ahead while a command ran are kept.
  if (::tcsetattr(t.in_, TCSADRAIN, &modes) != 0) return;
  rawOut.store(t.out_);
  rawIn.store(t.in_);
  active_ = true;
  writeAll(t.out_, seq::kPasteOn);
}

Terminal::RawMode::~RawMode() {
  if (active_) restoreNow();
}

void Terminal::restoreNow() {
  int in = rawIn.exchange(-1);
  if (in < 0) return;
  writeAll(rawOut.load(), seq::kPasteOff);
  ::tcsetattr(in, TCSADRAIN, &savedModes);
}

Terminal::Read Terminal::readKey(Key* key) {
  for (;;) {
    if (decoder_.next(key)) return Read::key;
    pollfd fds[2] = {{in_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    int n = ::poll(fds, wakeRead_ >= 0 ? 2 : 1, decoder_.waiting() ? kEscapeTimeoutMs : -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Read::error;
    }
    if (n == 0) {
      decoder_.flush();
      continue;
    }
    if (wakeRead_ >= 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (::read(wakeRead_, drain, sizeof drain) > 0) {
      }
      return Read::resize;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[4096];
      ssize_t got = ::read(in_, bytes, sizeof bytes);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return errno == EIO ? Read::end : Read::error;  // EIO: the terminal hung up
      }
      if (got == 0) return Read::end;
      decoder_.feed({bytes, static_cast<std::size_t>(got)});
    }
  }
}

int Terminal::columns() const {
  struct winsize ws {};
  if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

void Terminal::write(std::string_view bytes) const { writeAll(out_, bytes); }

void Terminal::setTitle(std::string_view title) const {
  std::string out(seq::kTitleStart);
  for (char c : title) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  out += seq::kTitleEnd;
  write(out);
}

}  // namespace korq::lineedit
