#include "cmd/korq/interactive.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "lib/lineedit/editor.h"
#include "util/exit.h"
#include "util/pager_process.h"
#include "util/term.h"
#include "util/utf8.h"

namespace korq {
namespace {

std::atomic<http::Transport*> interruptible{nullptr};
std::atomic<OutputSink*> stoppable{nullptr};

// Stops the query in progress and the printing of its result. Async-signal-safe.
void stopTheLine(int) {
  if (http::Transport* t = interruptible.load()) t->requestCancel();
  if (OutputSink* s = stoppable.load()) s->stopOutput();
}

// SIGTERM or SIGHUP while a line runs: stops it as Ctrl+C would, and ends a pager korq waits
// for. Async-signal-safe.
void endTheLine(int sig) {
  stopTheLine(sig);
  endRunningPager();
}

// The query in progress and the printing of its result, for the end signals to stop. While
// the prompt runs in a terminal (onCtrlC), Ctrl+C outside the editor (that is, while a line is
// being run) stops them as well, instead of ending korq.
class CancelOnInterrupt {
 public:
  CancelOnInterrupt(http::Transport& t, OutputSink& sink, bool onCtrlC) : onCtrlC_(onCtrlC) {
    interruptible.store(&t);
    stoppable.store(&sink);
    if (!onCtrlC_) return;
    struct sigaction sa {};
    sa.sa_handler = stopTheLine;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &old_);
  }
  ~CancelOnInterrupt() {
    if (onCtrlC_) sigaction(SIGINT, &old_, nullptr);
    interruptible.store(nullptr);
    stoppable.store(nullptr);
  }
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

 private:
  bool onCtrlC_;
  struct sigaction old_ {};
};

// Byte offset of the code point at index chars of text (the end when there are fewer).
std::size_t byteOffset(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  while (i < text.size() && chars > 0) {
    i = utf8::nextStart(text, i + 1);
    --chars;
  }
  return i;
}

// After a line whose output was stopped: the message on a row of its own. On a terminal the
// row the output was cut in is cleared first.
void reportStop(App& app) {
  if (::isatty(STDOUT_FILENO) == 1) {
    app.console->write(isDumbTerminal(std::getenv("TERM")) ? "\n" : "\r\x1b[K");
  }
  app.sink->outputColor("output interrupted\n", ansi::kRed);
}

// The pager command for this run: at a terminal that can take escape sequences only, korq's
// input and output both.
std::string pagerForThisRun(const App& app) {
  if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1) return "";
  if (isDumbTerminal(std::getenv("TERM"))) return "";
  return pagerCommand(app.cfg.pager, std::getenv("PAGER"),
                      findsProgram("less", std::getenv("PATH")));
}

// Holds the output of the line about to run for the pager, when the pager is on and the
// view is not the play view (which has the terminal to itself).
void holdForThePager(App& app, const std::string& pager) {
  if (pager.empty() || !app.view.pager || app.view.outputMode == OutputMode::play) return;
  if (auto size = windowSize(STDOUT_FILENO)) {
    app.pagedConsole->startPaging(pager, size->rows, size->columns);
  }
}

}  // namespace

int runInteractive(App& app, Shell& shell) {
  lineedit::Settings s;
  s.title = "korq: Olvenix interactive client";
  s.history = app.history->historyLines();
  s.prompt = [&shell] { return shell.livePrompt(); };
  s.complete = [&app](std::string_view line, std::size_t cursorChars) {
    // Views into the store, which does not change while the editor reads a line.
    std::string_view before = line.substr(0, byteOffset(line, cursorChars));
    std::size_t from = 0;
    auto found = app.suggestions.complete(before, &from);
    lineedit::Completions out;
    out.replaceFrom = utf8::countStarts(before.substr(0, from));
    out.entries.reserve(found.size());
    for (const SuggestionView& m : found) out.entries.push_back({m.text, m.desc});
    return out;
  };
  s.wordSeparators = " \\(){}.,/-=+*";
  s.suggestionSgr = "30;107";
  s.beforeTerminal = [&app] { app.sink->flush(); };
  // Ctrl+C at the continuation prompt gives up the query being continued.
  s.interrupted = [&shell] { shell.dropPending(); };
  // SIGTERM or SIGHUP while a line runs ends it as Ctrl+C would (and the pager, if one runs),
  // so the history is saved soon; in a terminal and with lines piped in alike.
  s.onEndSignal = endTheLine;

  const bool script = ::isatty(STDIN_FILENO) != 1;
  const std::string pager = pagerForThisRun(app);
  if (!pager.empty()) {
    // A quit pager takes no more: the result stops printing, unless it is copied to the file.
    app.pagedConsole->onPagerQuit([&app] {
      if (!app.sink->copyOn()) app.sink->stopOutput();
    });
    // Output held for the pager when the process ends ("exit") is printed first.
    addExitHook([&app] { app.pagedConsole->endPaging(); });
  }

  int endSignal = 0;
  {
    lineedit::Editor editor(std::move(s));
    CancelOnInterrupt cancel(*app.queryClient, *app.sink, ::isatty(STDIN_FILENO) == 1);
    while (auto line = editor.readLine()) {
      app.sink->resumeOutput();  // a stop asked for at the prompt is not for this line
      holdForThePager(app, pager);
      if (!shell.run(*line) && script) app.scriptFailed = true;
      const PagedConsole::Outcome paged = app.pagedConsole->endPaging();
      if (!paged.failure.empty()) {
        app.clientLog.warn(paged.failure);
        app.sink->outputColor("%s; printed without the pager\n", ansi::kYellow,
                              paged.failure);
      }
      if (app.sink->resumeOutput() && !paged.pagerQuit) reportStop(app);
      app.sink->flush();
    }
    endSignal = editor.endSignal();
  }
  app.history->updateHistoryOnExit();
  // Ended by SIGTERM or SIGHUP: the history is saved, now the signal has its usual effect.
  if (endSignal) exitBySignal(endSignal);
  return app.scriptFailed ? 1 : 0;
}

}  // namespace korq
