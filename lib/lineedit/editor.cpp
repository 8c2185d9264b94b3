#include "lib/lineedit/editor.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>

#include "lib/lineedit/escapes.h"
#include "lib/lineedit/render.h"
#include "lib/lineedit/session.h"
#include "lib/lineedit/terminal.h"
#include "util/exit.h"
#include "util/signal_pipe.h"
#include "util/term.h"

namespace korq::lineedit {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

// The end signal that arrived (0: none) and what the program asked to be told of it.
std::atomic<int> endRequested{0};
std::atomic<void (*)(int)> endHook{nullptr};
// Wakes the plain reading of lines (input that is not a terminal) when an end signal arrives.
SignalPipe plainWake;

// The first end signal is reported through readLine(), so that the program can save what it
// must; a second one ends the process at once, the terminal restored first.
void onEndSignal(int sig) {
  int none = 0;
  if (!endRequested.compare_exchange_strong(none, sig)) {
    Terminal::restoreNow();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  if (auto hook = endHook.load()) hook(sig);
  Terminal::wake('e');
  plainWake.poke('e');
}

void onInterrupt(int) { Terminal::wake('i'); }

// A handler for one signal while the object lives.
class SignalScope {
 public:
  SignalScope(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig_, &sa, &old_);
  }
  ~SignalScope() { ::sigaction(sig_, &old_, nullptr); }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

 private:
  int sig_;
  struct sigaction old_ {};
};

Session::Options sessionOptions(const Settings& s, const Style& style) {
  return {s.complete, s.wordSeparators, style.menuRows, s.historySuggest, s.joinContinued};
}

// Text for a terminal that takes no escape sequences: control characters in caret notation.
std::string plainText(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out += '^';
      out += static_cast<char>(b ^ 0x40);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

struct Editor::Impl {
  Impl(Settings s, int inFd, int outFd)
      : settings(std::move(s)),
        in(inFd),
        tty(Terminal::isTerminal(inFd) && Terminal::isTerminal(outFd)),
        dumb(tty && isDumbTerminal(std::getenv("TERM"))),
        session(sessionOptions(settings, style), settings.history) {
    style.suggestionSgr = settings.suggestionSgr;
    style.ghostSgr = settings.ghostSgr;
    if (tty) {
      terminal = std::make_unique<Terminal>(inFd, outFd);
      static std::once_flag hookOnce;
      std::call_once(hookOnce, [] { korq::addExitHook([] { Terminal::restoreNow(); }); });
    } else {
      // Lines piped in end on SIGTERM and SIGHUP too, so the program can save what it must.
      plainWake.open();
    }
    endRequested.store(0);
    endHook.store(settings.onEndSignal);
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
      ::sigaction(kEndSignals[i], &sa, &previousActions[i]);
    }
  }

  ~Impl() {
    terminal.reset();  // leaves raw mode if still on, gives the title back
    plainWake.close();
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
      ::sigaction(kEndSignals[i], &previousActions[i], nullptr);
    }
    endHook.store(nullptr);
  }

  std::optional<std::string> readPlain();
  std::optional<std::string> readDumb();
  std::optional<std::string> readInteractive();
  std::optional<std::string> takeHeldLine();
  void draw(bool withMenu, bool whole = false);
  void finishLine(std::string_view after);
  void suspend(Terminal::RawMode& raw);
  void pushTitle();
  std::string prompt() const { return settings.prompt ? settings.prompt() : std::string(); }

  Settings settings;
  Style style;
  int in;
  bool tty;
  bool dumb;
  Session session;
  std::unique_ptr<Terminal> terminal;
  struct sigaction previousActions[std::size(kEndSignals)]{};
  Frame frame;
  bool titleDone = false;
  std::optional<std::string> preloaded;  // the next line's text to start with
  std::string plainHeld;  // bytes read past the last line handed out
  bool plainEnded = false;
};

Editor::Editor(Settings settings, int inFd, int outFd)
    : impl_(std::make_unique<Impl>(std::move(settings), inFd, outFd)) {}

Editor::~Editor() = default;

const std::vector<std::string>& Editor::history() const { return impl_->session.history(); }

void Editor::preload(std::string text) { impl_->preloaded = std::move(text); }

int Editor::endSignal() const { return endRequested.load(); }

void Editor::restoreTerminalNow() { Terminal::restoreNow(); }

std::optional<std::string> Editor::readLine() {
  if (!impl_->tty) return impl_->readPlain();
  return impl_->dumb ? impl_->readDumb() : impl_->readInteractive();
}

// The next complete line of the bytes held, or the rest once the input ended.
std::optional<std::string> Editor::Impl::takeHeldLine() {
  std::size_t end = plainHeld.find('\n');
  if (end == std::string::npos && !(plainEnded && !plainHeld.empty())) return std::nullopt;
  std::string line = plainHeld.substr(0, end);
  plainHeld.erase(0, end == std::string::npos ? std::string::npos : end + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  session.remember(line);
  return line;
}

std::optional<std::string> Editor::Impl::readPlain() {
  for (;;) {
    if (endRequested.load()) return std::nullopt;
    if (auto line = takeHeldLine()) return line;
    if (plainEnded) return std::nullopt;
    if (plainWake.isOpen()) {
      pollfd fds[2] = {{in, POLLIN, 0}, {plainWake.readFd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) plainEnded = true;
      plainWake.take();
      if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    }
    char bytes[4096];
    ssize_t got = ::read(in, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      plainEnded = true;
    } else {
      plainHeld.append(bytes, static_cast<std::size_t>(got));
    }
  }
}

// The prompt as plain text and the terminal's own line mode. Ctrl-C (SIGINT) drops the line
// and asks again; the end signals end the input.
std::optional<std::string> Editor::Impl::readDumb() {
  terminal->dropWakeups();
  if (endRequested.load()) return std::nullopt;
  if (settings.beforeTerminal) settings.beforeTerminal();
  SignalScope interrupts(SIGINT, onInterrupt);
  terminal->write(plainText(prompt()));
  for (;;) {
    if (auto line = takeHeldLine()) return line;
    if (plainEnded) return std::nullopt;
    std::string bytes;
    switch (terminal->readBytes(&bytes)) {
      case Terminal::Read::key:
        plainHeld += bytes;
        break;
      case Terminal::Read::interrupt:  // the terminal has dropped what was typed
        plainHeld.clear();
        terminal->write("\n");
        if (settings.interrupted) settings.interrupted();
        terminal->write(plainText(prompt()));
        break;
      case Terminal::Read::ended:
        terminal->write("\n");
        return std::nullopt;
      case Terminal::Read::end:
      case Terminal::Read::error:
        plainEnded = true;
        break;
      default:
        break;
    }
  }
}

void Editor::Impl::draw(bool withMenu, bool whole) {
  std::string shown = session.searching() ? session.searchPrompt() : prompt();
  const Buffer& buf = session.buffer();
  Scene scene{shown, buf.text(), buf.cursor(), withMenu ? &session.menu() : nullptr,
              session.menuAnchor()};
  std::vector<Highlight> runs;
  if (settings.highlight && !session.searching()) runs = settings.highlight(buf.text());
  Decoration decoration{runs, {}};
  if (withMenu) decoration.ghost = session.ghost();  // a finished line shows none
  Size size = terminal->size();
  if (whole) size.rows = INT_MAX;  // nothing is drawn over this again: all of it may scroll
  Drawing d = render(scene, style, size, frame, decoration);
  frame = d.frame;
  terminal->write(d.bytes);
}

// Draws the whole line once more without the menu, the cursor at its end, then `after`; the
// next drawing starts on a fresh row.
void Editor::Impl::finishLine(std::string_view after) {
  draw(false, true);
  terminal->write(after);
  frame = {};
}

void Editor::Impl::pushTitle() {
  if (!settings.title.empty()) terminal->pushTitle(settings.title);
}

// Ctrl-Z: the terminal as it was (modes, title), the process stopped as by the default action;
// on resume raw mode again and the line drawn anew below whatever the shell printed.
void Editor::Impl::suspend(Terminal::RawMode& raw) {
  finishLine(seq::kNewRow);
  raw.leave();
  terminal->popTitle();
  {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction old {};
    ::sigaction(SIGTSTP, &stop, &old);
    ::raise(SIGTSTP);  // returns once the process is continued
    ::sigaction(SIGTSTP, &old, nullptr);
  }
  raw.enter();
  pushTitle();
  draw(true);
}

std::optional<std::string> Editor::Impl::readInteractive() {
  terminal->dropWakeups();
  if (endRequested.load()) return std::nullopt;
  if (settings.beforeTerminal) settings.beforeTerminal();
  if (!titleDone) {
    titleDone = true;
    pushTitle();
  }
  Terminal::RawMode raw(*terminal);
  session.begin();
  if (preloaded) session.replaceLine(*std::exchange(preloaded, std::nullopt));
  frame = {};
  draw(true);
  for (;;) {
    Key key;
    switch (terminal->readKey(&key)) {
      case Terminal::Read::key:
        break;
      case Terminal::Read::resumed:
        raw.reapply();
        draw(true);
        continue;
      case Terminal::Read::resize:
      case Terminal::Read::interrupt:
        draw(true);
        continue;
      case Terminal::Read::suspend:
        suspend(raw);
        continue;
      case Terminal::Read::ended:
      case Terminal::Read::end:
      case Terminal::Read::error:
        finishLine(seq::kNewRow);
        return std::nullopt;
    }
    switch (session.feed(key)) {
      case Session::Outcome::editing:
        if (!terminal->holdingInput()) draw(true);
        break;
      case Session::Outcome::submitted:
        finishLine(seq::kNewRow);
        return session.line();
      case Session::Outcome::endOfInput:
        finishLine(seq::kNewRow);
        return std::nullopt;
      case Session::Outcome::interrupted:
        finishLine(seq::kInterrupted);
        if (settings.interrupted) settings.interrupted();
        session.begin();
        draw(true);
        break;
      case Session::Outcome::clearScreen:
        terminal->write(seq::kClearScreen);
        frame = {};
        draw(true);
        break;
      case Session::Outcome::suspend:
        suspend(raw);
        break;
      case Session::Outcome::editExternally:
        if (!settings.editExternally) break;
        // The line stays on screen above the editor's; the terminal is the editor's meanwhile.
        finishLine(seq::kNewRow);
        raw.leave();
        terminal->popTitle();
        if (auto text = settings.editExternally(session.buffer().text())) {
          session.replaceLine(std::move(*text));
        }
        raw.enter();
        pushTitle();
        draw(true);
        break;
    }
  }
}

}  // namespace korq::lineedit
