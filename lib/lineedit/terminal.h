#pragma once
// The terminal the editor reads keys from and writes frames to (the bytes it writes are
// listed in escapes.h).
#include <string>
#include <string_view>

#include "lib/lineedit/keys.h"
#include "lib/lineedit/render.h"

namespace korq::lineedit {

// How long a lone ESC waits for the rest of a sequence before it counts as the Escape key.
inline constexpr int kEscapeTimeoutMs = 30;

// One terminal: an input and an output descriptor. Reads keys (through KeyDecoder), reports
// window size changes, resumption after a stop, and the wake-ups of signal handlers (through
// a self-pipe), and writes whole frames. Raw mode is entered and left with RawMode; a Terminal
// leaves raw mode and gives the window title back when destroyed.
class Terminal {
 public:
  Terminal(int inFd, int outFd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  static bool isTerminal(int fd);

  // Raw mode for the lifetime of the object: no echo, no line buffering, no signals from
  // Ctrl-C/Ctrl-Z, no output processing; bracketed paste on; a stop signal (SIGTSTP) is
  // reported by readKey instead of stopping the process. The previous modes come back on
  // leave(), on destruction, or from restoreNow().
  class RawMode {
   public:
    explicit RawMode(Terminal& t);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    bool active() const { return active_; }
    void leave();
    void enter();
    // Applies raw mode again (the terminal's modes may have been changed while stopped).
    void reapply();

   private:
    Terminal& t_;
    bool active_ = false;
  };

  // What readKey saw. A wake-up that signal handlers send through wake():
  //   'w' resize (SIGWINCH), 'c' resumed (SIGCONT), 'z' stop request (SIGTSTP in raw mode),
  //   'i' interrupt, 'e' end of the process requested.
  enum class Read { key, resize, resumed, suspend, interrupt, ended, end, error };
  // Waits for the next key, a window size change, a wake-up, or the end of input.
  Read readKey(Key* key);
  // For a terminal in its own line mode: waits for input bytes (appended to *bytes, then
  // Read::key), a wake-up, or the end of input.
  Read readBytes(std::string* bytes);
  // Input bytes are already held (more keys follow at once): a redraw can wait.
  bool holdingInput() const { return decoder_.holding(); }
  // Forgets wake-ups that arrived while nobody was reading.
  void dropWakeups();

  // Sends a wake-up to readKey. Async-signal-safe.
  static void wake(char what);

  // The window's size (80x24 when unknown).
  Size size() const;
  // Writes all bytes (one write() unless interrupted or partial).
  void write(std::string_view bytes) const;
  // Saves the terminal's title on its title stack and sets ours; popTitle gives it back.
  void pushTitle(std::string_view title) const;
  void popTitle() const;

  // Puts the terminal back into the modes it had before raw mode, if raw mode is on, and gives
  // the saved title back. Only async-signal-safe calls: usable from signal handlers and exit
  // hooks.
  static void restoreNow();
  // Only the modes of restoreNow(): the title stays.
  static void leaveRawNow();

 private:
  // Waits for input or a wake-up (-1: no time limit); Read::key when input is ready, Read::end
  // when the time ran out.
  Read wait(int timeoutMs);
  int in_;
  int out_;
  KeyDecoder decoder_;
};

}  // namespace korq::lineedit
