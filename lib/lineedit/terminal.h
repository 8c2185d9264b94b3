#pragma once
// Everything the editor writes to a terminal (CSI is ESC [, OSC is ESC ]):
//
//   CR                  to column 0 of the current row
//   CR LF               to column 0 of the next row (every row break is explicit, so the
//                       layout never depends on how a terminal wraps a full row)
//   CSI n A             cursor up n rows (to the first row of the last drawing, or from the
//                       bottom of the drawing to the cursor's row)
//   CSI n C             cursor right n columns (to the cursor's column, to the menu's column)
//   CSI J               erase from the cursor to the end of the screen (before each redraw)
//   CSI H CSI 2J        cursor home and erase the screen (Ctrl-L)
//   CSI <p> m, CSI 0m   colours of menu cells, and back to the default
//   CSI ? 2004 h / l    bracketed paste on while reading a line, off otherwise
//   CSI 22;0 t          save the window title on the terminal's title stack, before ours
//   OSC 0 ; title BEL   window title, when the output is a terminal
//   CSI 23;0 t          give the saved title back: when the editor ends, on every way out of
//                       the process, and while the process is stopped by Ctrl-Z
//   "^C" CR LF          echo of Ctrl-C before a fresh prompt
//
// Nothing else: no cursor position queries, no alternate screen, no colours in the line itself.
// A terminal that cannot take these (TERM dumb, cons25 or emacs) gets none of them: the prompt
// is written as plain text and the terminal reads the line in its own line mode.
//
// A resize redraws from the drawing's first row as found after the terminal rewrapped its rows
// to the new width (see render()); a terminal that does not rewrap (xterm, the Linux console)
// may then keep a stale row or lose a row above the prompt.
#include <string>
#include <string_view>

#include "lib/lineedit/keys.h"
#include "lib/lineedit/render.h"

namespace korq::lineedit {

namespace seq {
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kEraseDown = "\x1b[J";
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
inline constexpr std::string_view kSgrReset = "\x1b[0m";
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";
inline constexpr std::string_view kTitlePush = "\x1b[22;0t";
inline constexpr std::string_view kTitlePop = "\x1b[23;0t";
inline constexpr std::string_view kTitleStart = "\x1b]0;";
inline constexpr std::string_view kTitleEnd = "\x07";
inline constexpr std::string_view kNewRow = "\r\n";
inline constexpr std::string_view kInterrupted = "^C\r\n";
}  // namespace seq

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
