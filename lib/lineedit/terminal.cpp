#include "lib/lineedit/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "lib/lineedit/escapes.h"
#include "util/platform.h"
#include "util/signal_pipe.h"

namespace korq::lineedit {
namespace {

// The raw-mode state lives outside any object so that signal handlers and exit hooks can
// undo it: the descriptor in raw mode (-1: none), its earlier modes, where to write.
std::atomic<int> rawIn{-1};
std::atomic<int> rawOut{-1};
struct termios savedModes;
struct termios rawModes;
// Where a title was pushed (-1: none is on the terminal's title stack).
std::atomic<int> titleOut{-1};

// What the signal handlers poke while a terminal lives.
SignalPipe wakePipe;

void onWindowChange(int) { Terminal::wake('w'); }
void onContinue(int) { Terminal::wake('c'); }
void onStop(int) { Terminal::wake('z'); }

// Installs handler for sig; the earlier action goes to *old.
void handle(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, old);
}

struct sigaction previousWinch, previousCont, previousStop;

// Reads what is there: Read::key with the bytes (none when interrupted), the end of input, or
// a failure.
Terminal::Read readSome(int fd, std::string* bytes) {
  char buf[4096];
  ssize_t got = ::read(fd, buf, sizeof buf);
  if (got < 0) {
    if (errno == EINTR || errno == EAGAIN) return Terminal::Read::key;
    return errno == EIO ? Terminal::Read::end : Terminal::Read::error;  // EIO: hung up
  }
  if (got == 0) return Terminal::Read::end;
  bytes->append(buf, static_cast<std::size_t>(got));
  return Terminal::Read::key;
}

}  // namespace

bool Terminal::isTerminal(int fd) { return ::isatty(fd) == 1; }

void Terminal::wake(char what) { wakePipe.poke(what); }

Terminal::Terminal(int inFd, int outFd) : in_(inFd), out_(outFd) {
  if (wakePipe.open()) {
    handle(SIGWINCH, onWindowChange, &previousWinch);
    handle(SIGCONT, onContinue, &previousCont);
  }
}

Terminal::~Terminal() {
  restoreNow();
  if (wakePipe.isOpen()) {
    ::sigaction(SIGWINCH, &previousWinch, nullptr);
    ::sigaction(SIGCONT, &previousCont, nullptr);
    wakePipe.close();
  }
}

Terminal::RawMode::RawMode(Terminal& t) : t_(t) { enter(); }

Terminal::RawMode::~RawMode() { leave(); }

void Terminal::RawMode::enter() {
  struct termios modes;
  if (active_ || rawIn.load() >= 0 || ::tcgetattr(t_.in_, &modes) != 0) return;
  savedModes = modes;
  modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_cflag |= CS8;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  rawModes = modes;
  // TCSADRAIN, not TCSAFLUSH: keys typed ahead while a command ran are kept.
  if (::tcsetattr(t_.in_, TCSADRAIN, &modes) != 0) return;
  rawOut.store(t_.out_);
  rawIn.store(t_.in_);
  active_ = true;
  handle(SIGTSTP, onStop, &previousStop);
  writeAll(t_.out_, seq::kPasteOn);
}

void Terminal::RawMode::leave() {
  if (!active_) return;
  active_ = false;
  ::sigaction(SIGTSTP, &previousStop, nullptr);
  leaveRawNow();
}

void Terminal::RawMode::reapply() {
  if (!active_) return;
  ::tcsetattr(t_.in_, TCSADRAIN, &rawModes);
  writeAll(t_.out_, seq::kPasteOn);
}

void Terminal::leaveRawNow() {
  int in = rawIn.exchange(-1);
  if (in >= 0) {
    writeAll(rawOut.load(), seq::kPasteOff);
    ::tcsetattr(in, TCSADRAIN, &savedModes);
  }
}

void Terminal::restoreNow() {
  leaveRawNow();
  int title = titleOut.exchange(-1);
  if (title >= 0) writeAll(title, seq::kTitlePop);
}

void Terminal::dropWakeups() { wakePipe.take(); }

Terminal::Read Terminal::wait(int timeoutMs) {
  for (;;) {
    pollfd fds[2] = {{in_, POLLIN, 0}, {wakePipe.readFd(), POLLIN, 0}};
    int n = ::poll(fds, wakePipe.isOpen() ? 2 : 1, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Read::error;
    }
    if (n == 0) return Read::end;
    if (wakePipe.isOpen() && (fds[1].revents & POLLIN)) {
      // The weightiest of the wake-ups that came together.
      constexpr std::pair<char, Read> kOrder[] = {{'e', Read::ended},
                                                  {'z', Read::suspend},
                                                  {'i', Read::interrupt},
                                                  {'c', Read::resumed},
                                                  {'w', Read::resize}};
      const std::string seen = wakePipe.take();
      for (const auto& [what, read] : kOrder) {
        if (seen.find(what) != std::string::npos) return read;
      }
      continue;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return Read::key;
  }
}

Terminal::Read Terminal::readKey(Key* key) {
  for (;;) {
    if (decoder_.next(key)) return Read::key;
    bool escape = decoder_.waiting();
    Read r = wait(escape ? kEscapeTimeoutMs : -1);
    if (r == Read::end && escape) {  // the time for the rest of a sequence ran out
      decoder_.flush();
      continue;
    }
    if (r != Read::key) return r;
    std::string bytes;
    r = readSome(in_, &bytes);
    if (r != Read::key) return r;
    decoder_.feed(bytes);
  }
}

Terminal::Read Terminal::readBytes(std::string* bytes) {
  Read r = wait(-1);
  return r == Read::key ? readSome(in_, bytes) : r;
}

Size Terminal::size() const {
  struct winsize ws {};
  Size s;
  if (::ioctl(out_, TIOCGWINSZ, &ws) == 0) {
    if (ws.ws_col > 0) s.columns = ws.ws_col;
    if (ws.ws_row > 0) s.rows = ws.ws_row;
  }
  return s;
}

void Terminal::write(std::string_view bytes) const { writeAll(out_, bytes); }

void Terminal::pushTitle(std::string_view title) const {
  std::string out(seq::kTitlePush);
  out += seq::kTitleStart;
  for (char c : title) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  out += seq::kTitleEnd;
  write(out);
  titleOut.store(out_);
}

void Terminal::popTitle() const {
  int title = titleOut.exchange(-1);
  if (title >= 0) writeAll(title, seq::kTitlePop);
}

}  // namespace korq::lineedit
