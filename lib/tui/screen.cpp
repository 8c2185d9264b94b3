#include "lib/tui/screen.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "util/exit.h"
#include "util/platform.h"
#include "util/signal_pipe.h"
#include "util/utf8.h"

namespace korq::tui {
namespace {

// ---- state shared with signal handlers: plain values only ----

std::atomic<bool> screenUp{false};
std::atomic<bool> endAsked{false};
// The end signal that arrived while the screen is up (0: none).
std::atomic<int> endPending{0};
int restoreIn = -1;
int restoreOut = -1;
struct termios restoreModes;
// The strings that take a terminal out of the screen, copied from its description at start.
char restoreText[512];
std::size_t restoreLength = 0;
// What the handlers poke: 'w' (window size), 't' (an ending signal), 'z' (SIGTSTP) or 'c'
// (SIGCONT).
SignalPipe wakePipe;

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
struct sigaction previousEnd[std::size(kEndSignals)];
bool installedEnd[std::size(kEndSignals)];
struct sigaction previousWinch, previousStop, previousCont;
bool installedStop = false;

void onWindowChange(int) { wakePipe.poke('w'); }
void onStop(int) { wakePipe.poke('z'); }
void onContinue(int) { wakePipe.poke('c'); }

// Installs handler for sig with SA_RESTART; the earlier action goes to *old.
void handle(int sig, void (*handler)(int), struct sigaction* old) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, old);
}

// The earlier handling of sig: its handler, or its default action now.
void passOn(std::size_t k, int sig, siginfo_t* info, void* context) {
  const struct sigaction& prev = previousEnd[k];
  if (prev.sa_flags & SA_SIGINFO) {
    prev.sa_sigaction(sig, info, context);
  } else if (prev.sa_handler == SIG_DFL) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered as this handler returns
  } else if (prev.sa_handler != SIG_IGN) {
    prev.sa_handler(sig);
  }
}

// SIGTERM, SIGHUP or SIGINT while a screen is up. The first one asks the screen's thread to
// give the terminal back in order (drawing and restoring never race) and tells the earlier
// handler, if there is one; with a default action instead, the screen's thread raises the
// signal again once the terminal is back (stop()). A second one does not wait: the terminal
// is restored here and the signal takes its earlier course at once.
void onEndSignal(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  std::size_t k = 0;
  while (k < std::size(kEndSignals) && kEndSignals[k] != sig) ++k;
  if (k == std::size(kEndSignals)) return;
  int none = 0;
  if (!endPending.compare_exchange_strong(none, sig)) {
    restoreNow();
    passOn(k, sig, info, context);
    errno = saved;
    return;
  }
  if (sig != SIGINT) endAsked.store(true);  // no further screens: korq is ending
  wakePipe.poke('t');
  const struct sigaction& prev = previousEnd[k];
  if ((prev.sa_flags & SA_SIGINFO) || (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN))
    passOn(k, sig, info, context);
  errno = saved;
}

void appendCapability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  std::size_t n = std::strlen(s);
  if (restoreLength + n >= sizeof restoreText) return;
  std::memcpy(restoreText + restoreLength, s, n);
  restoreLength += n;
}

void appendFixed(std::string_view s) {
  if (restoreLength + s.size() >= sizeof restoreText) return;
  std::memcpy(restoreText + restoreLength, s.data(), s.size());
  restoreLength += s.size();
}

// ---- the curses screen ----

class CursesScreen final : public Screen {
 public:
  CursesScreen(int inFd, int outFd) : in_(inFd), out_(outFd) {}
  ~CursesScreen() override { stop(); }

  Status check() const override;
  Status start() override;
  void stop() override;
  void suspend() override;
  int width() const override { return width_; }
  int height() const override { return height_; }
  const Glyphs& glyphs() const override { return *glyphs_; }
  void show(const Canvas& canvas) override;
  std::vector<int> eventFds() const override { return {in_, wakePipe.readFd()}; }
  void readEvents(std::vector<std::string>& out) override;

 private:
  void installHandlers();
  void removeHandlers();
  void readSize();

  int in_, out_;
  SCREEN* screen_ = nullptr;
  FILE* inFile_ = nullptr;
  FILE* outFile_ = nullptr;
  std::string locale_;
  int width_ = 0, height_ = 0;
  bool colors_ = false;
  const Glyphs* glyphs_ = &asciiGlyphs();
};

void CursesScreen::installHandlers() {
  wakePipe.open();
  handle(SIGWINCH, onWindowChange, &previousWinch);
  handle(SIGCONT, onContinue, &previousCont);
  // Stops are taken in order on the screen's thread; an ignored SIGTSTP stays ignored.
  struct sigaction stop {};
  ::sigaction(SIGTSTP, nullptr, &stop);
  installedStop = stop.sa_handler != SIG_IGN || (stop.sa_flags & SA_SIGINFO);
  if (installedStop) handle(SIGTSTP, onStop, &previousStop);
  for (std::size_t k = 0; k < std::size(kEndSignals); ++k) {
    struct sigaction now {};
    ::sigaction(kEndSignals[k], nullptr, &now);
    installedEnd[k] = now.sa_handler != SIG_IGN || (now.sa_flags & SA_SIGINFO);
    if (!installedEnd[k]) continue;
    previousEnd[k] = now;
    struct sigaction end {};
    sigemptyset(&end.sa_mask);
    end.sa_sigaction = onEndSignal;
    end.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigaction(kEndSignals[k], &end, nullptr);
  }
}

void CursesScreen::removeHandlers() {
  for (std::size_t k = 0; k < std::size(kEndSignals); ++k) {
    if (installedEnd[k]) ::sigaction(kEndSignals[k], &previousEnd[k], nullptr);
    installedEnd[k] = false;
  }
  ::sigaction(SIGWINCH, &previousWinch, nullptr);
  ::sigaction(SIGCONT, &previousCont, nullptr);
  if (installedStop) ::sigaction(SIGTSTP, &previousStop, nullptr);
  installedStop = false;
  wakePipe.close();
}

Status CursesScreen::check() const {
  if (::isatty(out_) != 1)
    return fail("start terminal screen failed: standard output is not a terminal");
  if (::isatty(in_) != 1)
    return fail("start terminal screen failed: standard input is not a terminal");
  const char* term = std::getenv("TERM");
  const std::string termName = term && *term ? term : "(unset)";
  // The terminal's description, loaded beside whatever curses holds and dropped again.
  TERMINAL* was = cur_term;
  int err = 0;
  const bool known = term && *term && setupterm(term, out_, &err) == OK && cur_term != was;
  bool moves = false;
  if (known) {
    char* cup = tigetstr(const_cast<char*>("cup"));
    moves = cup != nullptr && cup != reinterpret_cast<char*>(-1);
    TERMINAL* mine = set_curterm(was);
    del_curterm(mine);
  }
  if (!known) return fail("start terminal screen failed: terminal " + termName + " is unknown");
  if (!moves)
    return fail("start terminal screen failed: terminal " + termName + " cannot move the cursor");
  return {};
}

Status CursesScreen::start() {
  if (screen_) return {};
  if (Status usable = check(); !usable) return usable;
  if (::tcgetattr(in_, &restoreModes) != 0)
    return fail(std::string("start terminal screen failed: ") + std::strerror(errno));
  // Block characters need a UTF-8 character type; other locales get the ASCII ramp.
  if (const char* was = std::setlocale(LC_CTYPE, nullptr)) locale_ = was;
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  glyphs_ = utf8 ? &unicodeGlyphs() : &asciiGlyphs();

  int inCopy = ::fcntl(in_, F_DUPFD_CLOEXEC, 0);
  int outCopy = ::fcntl(out_, F_DUPFD_CLOEXEC, 0);
  inFile_ = inCopy >= 0 ? ::fdopen(inCopy, "r") : nullptr;
  outFile_ = outCopy >= 0 ? ::fdopen(outCopy, "w") : nullptr;
  if (!inFile_ && inCopy >= 0) ::close(inCopy);
  if (!outFile_ && outCopy >= 0) ::close(outCopy);
  const char* term = std::getenv("TERM");
  std::string termName = term && *term ? term : "(unset)";
  if (inFile_ && outFile_) {
    // Our handlers first: curses then leaves SIGTERM, SIGINT and SIGWINCH to us.
    installHandlers();
    screen_ = newterm(nullptr, outFile_, inFile_);
  }
  std::string failure;
  if (screen_) {
    char* cup = tigetstr(const_cast<char*>("cup"));
    if (cup == nullptr || cup == reinterpret_cast<char*>(-1)) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      failure = "start terminal screen failed: terminal " + termName + " cannot move the cursor";
    }
  } else {
    failure = "start terminal screen failed: terminal " + termName + " is unknown";
  }
  if (!screen_) {
    removeHandlers();
    if (inFile_) std::fclose(inFile_);
    if (outFile_) std::fclose(outFile_);
    inFile_ = outFile_ = nullptr;
    std::setlocale(LC_CTYPE, locale_.c_str());
    return fail(failure);
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  // Button presses and the wheel; no motion reports, so merely moving the mouse over the
  // screen does not cut waits short.
  mousemask(ALL_MOUSE_EVENTS, nullptr);
  mouseinterval(0);
  colors_ = has_colors();
  if (colors_) {
    start_color();
    use_default_colors();
    for (short c = 0; c < 8; ++c) init_pair(static_cast<short>(c + 1), c, -1);
  }
  restoreLength = 0;
  appendCapability("sgr0");
  appendCapability("cnorm");
  appendCapability("rmkx");
  appendFixed("\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l");
  appendCapability("rmcup");
  restoreIn = in_;
  restoreOut = out_;
  screenUp.store(true);
  static std::once_flag hookOnce;
  std::call_once(hookOnce, [] { addExitHook([] { restoreNow(); }); });
  readSize();
  return {};
}

void CursesScreen::readSize() {
  struct winsize ws {};
  if (::ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  width_ = COLS;
  height_ = LINES;
}

void CursesScreen::stop() {
  if (!screen_) return;
  screenUp.store(false);
  mousemask(0, nullptr);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  std::fclose(inFile_);
  std::fclose(outFile_);

  inFile_ = outFile_ = nullptr;
  // Which signal arrived, and whether its earlier action is the default one, before the
  // earlier handlers come back.
  const int sig = endPending.exchange(0);
  bool byDefault = false;
  for (std::size_t k = 0; k < std::size(kEndSignals); ++k) {
    if (kEndSignals[k] == sig && installedEnd[k])
      byDefault = !(previousEnd[k].sa_flags & SA_SIGINFO) && previousEnd[k].sa_handler == SIG_DFL;
  }
  removeHandlers();
  std::setlocale(LC_CTYPE, locale_.c_str());
  // The terminal is back: the signal now has its usual effect.
  if (byDefault) ::raise(sig);
}

void CursesScreen::suspend() {
  if (!screen_ || !screenUp.load()) return;
  if (!installedStop) return;  // SIGTSTP was ignored: no stops
  screenUp.store(false);
  mousemask(0, nullptr);
  curs_set(1);
  endwin();
  struct sigaction byDefault {};
  sigemptyset(&byDefault.sa_mask);
  byDefault.sa_handler = SIG_DFL;
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &byDefault, &ours);
  sigset_t stopOnly, mask;
  sigemptyset(&stopOnly);
  sigaddset(&stopOnly, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stopOnly, &mask);
  ::raise(SIGTSTP);  // returns once the process is continued
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  // The next refresh takes the terminal over again (modes, alternate screen, keypad).
  screenUp.store(true);
  mousemask(ALL_MOUSE_EVENTS, nullptr);
  curs_set(0);
  readSize();
  clearok(curscr, TRUE);
}

void CursesScreen::show(const Canvas& canvas) {
  if (!screen_ || !screenUp.load()) return;  // given back already by a second signal
  const int w = std::min(canvas.width(), COLS), h = std::min(canvas.height(), LINES);
  std::vector<wchar_t> run;
  for (int y = 0; y < h; ++y) {
    int x = 0;
    while (x < w) {
      const Style style = canvas.at(x, y).style;
      const int start = x;
      run.clear();
      for (; x < w && canvas.at(x, y).style == style; ++x) {
        const Cell& c = canvas.at(x, y);
        if (c.tail) continue;
        run.push_back(static_cast<wchar_t>(c.ch));
        if (c.mark) run.push_back(static_cast<wchar_t>(c.mark));
      }
      attr_set(A_NORMAL, colors_ && style.fg >= 0 ? static_cast<short>(style.fg + 1) : 0, nullptr);
      mvaddnwstr(y, start, run.data(), static_cast<int>(run.size()));
    }
  }
  attr_set(A_NORMAL, 0, nullptr);
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesScreen::readEvents(std::vector<std::string>& out) {
  if (!screen_) return;
  for (char what : wakePipe.take()) {
    switch (what) {
      case 'w':
        readSize();
        out.emplace_back(kResize);
        break;
      case 'z':
        out.emplace_back(kSuspend);
        break;
      case 'c':
        // Stopped from outside, the shell may have changed the modes and drawn over us.
        if (screenUp.load()) {
          reset_prog_mode();
          clearok(curscr, TRUE);
        }
        readSize();
        out.emplace_back(kResume);
        break;
      default:
        out.emplace_back(kTerminate);
        break;
    }
  }
  wint_t ch;
  int r;
  while ((r = wget_wch(stdscr, &ch)) != ERR) {
    if (r == KEY_CODE_YES && ch == KEY_MOUSE) {
      MEVENT m;
      if (getmouse(&m) == OK) out.push_back(mouseName(static_cast<unsigned long>(m.bstate)));
      continue;
    }
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
      readSize();
      out.emplace_back(kResize);
      continue;
    }
    out.push_back(keyName(r == KEY_CODE_YES, static_cast<unsigned>(ch)));
  }
}

}  // namespace

std::unique_ptr<Screen> newTerminalScreen(int inFd, int outFd) {
  return std::make_unique<CursesScreen>(inFd, outFd);
}

std::string keyName(bool functionKey, unsigned code) {
  if (!functionKey) {
    switch (code) {
      case 3:
        return std::string(kCtrlC);
      case 9:
        return "<Tab>";
      case 10:
      case 13:
        return "<Enter>";
      case 27:
        return "<Escape>";
      case 127:
      case 8:
        return "<Backspace>";
      default:
        break;
    }
    if (code < 32) return std::string("<C-") + static_cast<char>('a' + code - 1) + ">";
    if (code < 0x7F || (code >= 0xA0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))) {
      std::string s;
      utf8::append(s, static_cast<char32_t>(code));
      return s;
    }
    return "<Key " + std::to_string(code) + ">";
  }
  switch (code) {
    case KEY_UP:
      return "<Up>";
    case KEY_DOWN:
      return "<Down>";
    case KEY_LEFT:
      return "<Left>";
    case KEY_RIGHT:
      return "<Right>";
    case KEY_HOME:
      return "<Home>";
    case KEY_END:
      return "<End>";
    case KEY_PPAGE:
      return "<PageUp>";
    case KEY_NPAGE:
      return "<PageDown>";
    case KEY_IC:
      return "<Insert>";
    case KEY_DC:
      return "<Delete>";
    case KEY_BACKSPACE:
      return "<Backspace>";
    case KEY_ENTER:
      return "<Enter>";
    case KEY_BTAB:
      return "<S-Tab>";
    case KEY_RESIZE:
      return std::string(kResize);
    default:
      break;
  }
  if (code >= static_cast<unsigned>(KEY_F(1)) && code <= static_cast<unsigned>(KEY_F(63)))
    return "<F" + std::to_string(code - static_cast<unsigned>(KEY_F0)) + ">";
  return "<Key " + std::to_string(code) + ">";
}

std::string mouseName(unsigned long s) {
  if (s & BUTTON4_PRESSED) return "<MouseWheelUp>";
  if (s & BUTTON5_PRESSED) return "<MouseWheelDown>";
  if (s & (BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED)) return "<MouseLeft>";
  if (s & (BUTTON2_PRESSED | BUTTON2_CLICKED | BUTTON2_DOUBLE_CLICKED)) return "<MouseMiddle>";
  if (s & (BUTTON3_PRESSED | BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED)) return "<MouseRight>";
  return "<MouseRelease>";
}

void restoreNow() {
  if (!screenUp.exchange(false)) return;
  if (restoreOut >= 0) writeAll(restoreOut, std::string_view(restoreText, restoreLength));
  if (restoreIn >= 0) ::tcsetattr(restoreIn, TCSADRAIN, &restoreModes);
}

bool endRequested() { return endAsked.load(); }

}  // namespace korq::tui
