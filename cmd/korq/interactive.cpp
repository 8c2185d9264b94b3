#include "cmd/korq/interactive.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "lib/lineedit/editor.h"
#include "shell/highlight.h"
#include "shell/text.h"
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

// SIGTERM or SIGHUP while a line runs: stops it as Ctrl+C would, ends a pager korq waits for,
// and stops waiting for a reader of the output that does not read. Async-signal-safe.
void endTheLine(int sig) {
  stopTheLine(sig);
  endRunningPager();
  StdoutWriter::endRequested();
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

// The text editor the user chose: $VISUAL, else $EDITOR, else vi.
std::string editorCommand() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "vi";
}

// The newest line of the recall list that is not a shell command: the last query.
std::string lastQuery(const std::vector<std::string>& recall) {
  const auto commands = Shell::commandNames();
  for (auto it = recall.rbegin(); it != recall.rend(); ++it) {
    const std::string line = normalizeLine(*it);
    const std::string word = upperForCommand(line.substr(0, line.find(' ')));
    if (!line.empty() && std::find(commands.begin(), commands.end(), word) == commands.end()) {
      return *it;
    }
  }
  return {};
}

// A file edited in the user's editor is read back up to this size.
constexpr std::uintmax_t kMaxEditedBytes = 1 << 20;

// text in the user's editor, through a temporary file only the user can read (removed
// afterwards). The file's text when the editor ends with status 0 (without the line end an
// editor adds), else nullopt. Runs with the terminal in its normal modes.
std::optional<std::string> editInEditor(App& app, const std::string& text) {
  app.sink->flush();
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string path = (fs::temp_directory_path(ec) / "korq-edit-XXXXXX.krql").string();
  const int fd = ::mkstemps(path.data(), 5);  // mode 0600
  auto failed = [&app](const std::string& why) -> std::optional<std::string> {
    app.clientLog.error(why);
    app.sink->outputColor("%s\n", ansi::kRed, why);
    app.sink->flush();
    return std::nullopt;
  };
  if (fd < 0) return failed("edit: temporary file: " + std::string(std::strerror(errno)));
  const std::string content = text.empty() || text.back() == '\n' ? text : text + "\n";
  bool written = true;
  for (std::size_t at = 0; written && at < content.size();) {
    const ssize_t n = ::write(fd, content.data() + at, content.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    at += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  ::close(fd);
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove{path};
  if (!written) return failed("edit: temporary file: " + std::string(std::strerror(errno)));
  const std::string command = editorCommand();
  auto status = runEditor(command, path);
  if (!status) return failed(status.error());
  if (*status != 0) return std::nullopt;
  const auto size = fs::file_size(path, ec);
  if (ec) return failed("edit: " + ec.message());
  if (size > kMaxEditedBytes) return failed("edit: the file grew beyond 1 MiB; the line is kept");
  std::ifstream in(path, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

int runInteractive(App& app, Shell& shell) {
  lineedit::Settings s;
  s.title = "korq: Olvenix interactive client";
  s.history = app.history->historyLines();
  s.prompt = [&shell] { return shell.livePrompt(); };
  s.complete = [&app, &shell](std::string_view line, std::size_t cursorChars) {
    // Views into the store and the configuration, which do not change while the editor reads
    // a line.
    CompletionContext context;
    context.continuing = !shell.pendingLines().empty();
    for (const Workspace& ws : app.cfg.workspaces) context.workspaces.push_back(ws.desc);
    Completion found = app.suggestions.complete(line, byteOffset(line, cursorChars), context);
    lineedit::Completions out;
    out.replaceFrom = utf8::countStarts(line.substr(0, found.replaceFrom));
    out.entries = std::move(found.entries);
    return out;
  };
  // Colours in the line where the terminal takes them and NO_COLOR does not ask for none;
  // without colours ghost text is only faint.
  const char* noColor = std::getenv("NO_COLOR");
  const bool colour = !consoleNoColor() && !(noColor && *noColor);
  if (colour) s.highlight = highlightLine;
  s.historySuggest = app.cfg.historySuggest;
  s.joinContinued = true;
  s.ghostSgr = colour ? "90" : "2";
  s.wordSeparators = " \\(){}.,/-=+*";
  s.suggestionSgr = "30;107";
  s.beforeTerminal = [&app] { app.sink->flush(); };
  // Ctrl+C at the continuation prompt gives up the query being continued.
  s.interrupted = [&shell] { shell.dropPending(); };
  // SIGTERM or SIGHUP while a line runs ends it as Ctrl+C would (and the pager, if one runs),
  // so the history is saved soon; in a terminal and with lines piped in alike.
  s.onEndSignal = endTheLine;
  // Ctrl+X Ctrl+E: the line, or on an empty line the last query, in the user's editor.
  lineedit::Editor* running = nullptr;
  s.editExternally = [&app, &running](const std::string& line) -> std::optional<std::string> {
    return editInEditor(app, line.empty() && running ? lastQuery(running->history()) : line);
  };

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
    running = &editor;
    // The command "edit": the last query in the editor, then in the next line (not run). Only
    // where korq edits the line itself (not lines piped in, not a terminal's own line mode).
    bool editAsked = false;
    if (!script && ::isatty(STDOUT_FILENO) == 1 && !isDumbTerminal(std::getenv("TERM"))) {
      shell.setEditOp([&editAsked] { editAsked = true; });
    }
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
      if (std::exchange(editAsked, false)) {
        if (auto text = editInEditor(app, lastQuery(editor.history()))) editor.preload(*text);
      }
    }
    endSignal = editor.endSignal();
  }
  app.history->updateHistoryOnExit();
  // Ended by SIGTERM or SIGHUP: the history is saved, now the signal has its usual effect.
  if (endSignal) exitBySignal(endSignal);
  return app.scriptFailed ? 1 : 0;
}

}  // namespace korq
