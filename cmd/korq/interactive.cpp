#include "cmd/korq/interactive.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "lib/lineedit/editor.h"

namespace korq {
namespace {

std::atomic<http::Transport*> interruptible{nullptr};

void onInterrupt(int) {
  if (http::Transport* t = interruptible.load()) t->requestCancel();
}

// While the prompt runs in a terminal, Ctrl+C outside the editor (that is, while a line is
// being run) stops the query in progress instead of ending korq.
class CancelOnInterrupt {
 public:
  explicit CancelOnInterrupt(http::Transport& t) {
    interruptible.store(&t);
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &old_);
  }
  ~CancelOnInterrupt() {
    sigaction(SIGINT, &old_, nullptr);
    interruptible.store(nullptr);
  }
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

 private:
  struct sigaction old_ {};
};

// Byte offset of the code point at index chars of text (the end when there are fewer).
std::size_t byteOffset(std::string_view text, std::size_t chars) {
  std::size_t i = 0;
  while (i < text.size() && chars > 0) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    --chars;
  }
  return i;
}

}  // namespace

void runInteractive(App& app, Shell& shell) {
  lineedit::Settings s;
  s.title = "korq: Olvenix interactive client";
  s.history = app.history->historyLines();
  s.prompt = [&shell] { return shell.LivePrompt(); };
  s.complete = [&app](std::string_view line, std::size_t cursorChars) {
    // Views into the store, which does not change while the editor reads a line.
    auto found = app.suggestions.Complete(line.substr(0, byteOffset(line, cursorChars)));
    std::vector<lineedit::Suggestion> out;
    out.reserve(found.size());
    for (const Suggestion* m : found) out.push_back({m->text, m->desc});
    return out;
  };
  s.wordSeparators = " \\(){}.,/-=+*";
  s.suggestionSgr = "30;107";
  s.beforeTerminal = [&app] { app.sink->flush(); };

  lineedit::Editor editor(std::move(s));
  std::optional<CancelOnInterrupt> cancel;
  if (::isatty(STDIN_FILENO)) cancel.emplace(*app.queryClient);
  while (auto line = editor.readLine()) {
    shell.Run(*line);
    app.sink->flush();
  }
  app.history->UpdateHistoryOnExit();
}

}  // namespace korq
