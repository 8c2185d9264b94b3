/*
 * Turns signals into bytes on a pipe that a watch can wait on, and takes over the terminal and
 * gives it back. A signal handler gets no object, so the transport, the pipe, the ending signal
 * and the earlier handlers are globals, and two Interrupts must not live at once. The handler
 * cancels the request and pokes the pipe, the watch reads it through take(), and resend() later
 * passes the ending signal on. The saved terminal modes are global too, since the exit hook
 * restores them without a WatchTerminal.
 */
#include "watch/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "util/exit.h"
#include "util/signal_pipe.h"
#include "util/term.h"

namespace korq::watch {
namespace {

SignalPipe wakeUps;
std::atomic<http::Transport*> running{nullptr};
std::atomic<int> endedBy{0};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
// before[i] belongs to kSignals[i], so a signal added there needs a larger array here.
struct sigaction before[4];

void onSignal(int sig) {
  if (sig == SIGWINCH) return wakeUps.poke('w');
  if (http::Transport* t = running.load()) t->requestCancel();
  // Stored before the poke, so a reader of 't' finds endSignal() set. SIGINT is not stored, which
  // leaves resend() nothing to raise for it.
  if (sig != SIGINT) endedBy.store(sig);
  wakeUps.poke(sig == SIGINT ? 'i' : 't');
}

// The terminal's modes before the watch, for the exit routine and a second ending signal.
struct termios saved {};
std::atomic<bool> screenUp{false};

void writeAll(const char* text) {
  std::size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe.
void restoreTerminal() {
  if (!screenUp.exchange(false)) return;
  writeAll("\x1b[m\x1b[?25h\x1b[?1049l");
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
}

}  // namespace

Interrupts::Interrupts(http::Transport& transport) {
  // The handler uses the transport and the pipe, so both are set up before the first sigaction().
  running.store(&transport);
  endedBy.store(0);
  wakeUps.open();
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &before[i]);
}

Interrupts::~Interrupts() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &before[i], nullptr);
  running.store(nullptr);
  wakeUps.close();
}

int Interrupts::fd() const { return wakeUps.isOpen() ? wakeUps.readFd() : -1; }
std::string Interrupts::take() { return wakeUps.take(); }
int Interrupts::endSignal() const { return endedBy.load(); }

void Interrupts::resend() {
  const int sig = endedBy.exchange(0);
  // The earlier handlers must be back before raise(), or the signal would land in onSignal()
  // again.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &before[i], nullptr);
  if (sig == 0) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != sig) continue;
    if (before[i].sa_handler == SIG_DFL) exitBySignal(sig);
    if (before[i].sa_handler == SIG_IGN) return;
  }
  ::raise(sig);
}

Status WatchTerminal::enter() {
  if (entered_) return {};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return fail("the input is not a terminal");
  struct termios keys = saved;
  keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  // Ctrl+Z would stop korq with the screen taken over: it is an ordinary key here.
  keys.c_cc[VSUSP] = _POSIX_VDISABLE;
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    addExitHook(restoreTerminal);
  }
  // Set before the modes change, so that an exit from here on already restores them.
  screenUp.store(true);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &keys);
  writeAll("\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J");
  entered_ = true;
  readSize();
  return {};
}

void WatchTerminal::leave() {
  if (!entered_) return;
  entered_ = false;
  restoreTerminal();
}

void WatchTerminal::readSize() {
  if (auto size = windowSize(STDOUT_FILENO); size && size->rows > 0 && size->columns > 0) {
    width_ = size->columns;
    height_ = size->rows;
  }
}

std::string WatchTerminal::readKeys() {
  std::string keys;
  // Without O_NONBLOCK the loop would block once the typed bytes are used up. The flags belong to
  // the open terminal, which standard output may share, so they are put back before returning.
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
  char buf[256];
  ssize_t n;
  while ((n = ::read(STDIN_FILENO, buf, sizeof buf)) > 0)
    keys.append(buf, static_cast<std::size_t>(n));
  ::fcntl(STDIN_FILENO, F_SETFL, flags);
  return keys;
}

}  // namespace korq::watch
