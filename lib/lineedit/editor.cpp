#include "lib/lineedit/editor.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <mutex>

#include "lib/lineedit/render.h"
#include "lib/lineedit/session.h"
#include "lib/lineedit/terminal.h"
#include "util/exit.h"

namespace korq::lineedit {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

// The terminal comes back before the signal's default action ends the process.
void onEndSignal(int sig) {
  Terminal::restoreNow();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

Session::Options sessionOptions(const Settings& s, const Style& style) {
  return {s.complete, s.wordSeparators, style.menuRows};
}

}  // namespace

struct Editor::Impl {
  Impl(Settings s, int inFd, int outFd)
      : settings(std::move(s)),
        in(inFd),
        interactive(Terminal::isTerminal(inFd) && Terminal::isTerminal(outFd)),
        session(sessionOptions(settings, style), settings.history) {
    style.suggestionSgr = settings.suggestionSgr;
    if (!interactive) return;
    terminal = std::make_unique<Terminal>(inFd, outFd);
    static std::once_flag hookOnce;
    std::call_once(hookOnce, [] { korq::addExitHook([] { Terminal::restoreNow(); }); });
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
      ::sigaction(kEndSignals[i], &sa, &previousActions[i]);
    }
  }

  ~Impl() {
    if (!interactive) return;
    terminal.reset();  // leaves raw mode if still on
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
      ::sigaction(kEndSignals[i], &previousActions[i], nullptr);
    }
  }

  std::optional<std::string> readPlain();
  std::optional<std::string> readInteractive();
  void draw(bool withMenu);
  void finishLine(std::string_view after);

  Settings settings;
  Style style;
  int in;
  bool interactive;
  Session session;
  std::unique_ptr<Terminal> terminal;
  struct sigaction previousActions[std::size(kEndSignals)]{};
  Frame frame;
  bool titleDone = false;
  std::string plainHeld;  // bytes read past the last line handed out
  bool plainEnded = false;
};

Editor::Editor(Settings settings, int inFd, int outFd)
    : impl_(std::make_unique<Impl>(std::move(settings), inFd, outFd)) {}

Editor::~Editor() = default;

const std::vector<std::string>& Editor::history() const { return impl_->session.history(); }

void Editor::restoreTerminalNow() { Terminal::restoreNow(); }

std::optional<std::string> Editor::readLine() {
  return impl_->interactive ? impl_->readInteractive() : impl_->readPlain();
}

std::optional<std::string> Editor::Impl::readPlain() {
  for (;;) {
    std::size_t end = plainHeld.find('\n');
    if (end != std::string::npos || (plainEnded && !plainHeld.empty())) {
      std::string line = plainHeld.substr(0, end);
      plainHeld.erase(0, end == std::string::npos ? std::string::npos : end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      session.remember(line);
      return line;
    }
    if (plainEnded) return std::nullopt;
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

void Editor::Impl::draw(bool withMenu) {
  std::string prompt = session.searching() ? session.searchPrompt()
                       : settings.prompt   ? settings.prompt()
                                           : std::string();
  const Buffer& buf = session.buffer();
  Scene scene{prompt, buf.text(), buf.cursor(), withMenu ? &session.menu() : nullptr,
              session.menuAnchor()};
  Drawing d = render(scene, style, terminal->columns(), frame);
  frame = d.frame;
  terminal->write(d.bytes);
}

// Draws the line once more without the menu, the cursor at its end, then `after`; the next
// drawing starts on a fresh row.
void Editor::Impl::finishLine(std::string_view after) {
  draw(false);
  terminal->write(after);
  frame = {};
}

std::optional<std::string> Editor::Impl::readInteractive() {
  if (session.hasQueuedLine()) {  // the rest of a multi-line paste, shown as if typed
    std::string line = session.takeQueuedLine();
    std::string prompt = settings.prompt ? settings.prompt() : std::string();
    Scene scene{prompt, line, line.size()};
    terminal->write(render(scene, style, terminal->columns(), {}).bytes);
    terminal->write(seq::kNewRow);
    return line;
  }
  if (settings.beforeTerminal) settings.beforeTerminal();
  if (!titleDone) {
    titleDone = true;
    if (!settings.title.empty()) terminal->setTitle(settings.title);
  }
  Terminal::RawMode raw(*terminal);
  session.begin();
  frame = {};
  draw(true);
  for (;;) {
    Key key;
    Terminal::Read got = terminal->readKey(&key);
    if (got == Terminal::Read::resize) {
      draw(true);
      continue;
    }
    if (got != Terminal::Read::key) {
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
        session.begin();
        draw(true);
        break;
      case Session::Outcome::clearScreen:
        terminal->write(seq::kClearScreen);
        frame = {};
        draw(true);
        break;
    }
  }
}

}  // namespace korq::lineedit
