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
//   OSC 0 ; title BEL   window title, once, when the output is a terminal
//   "^C" CR LF          echo of Ctrl-C before a fresh prompt
//
// Nothing else: no cursor position queries, no alternate screen, no colours in the line itself.
#include <string>
#include <string_view>

#include "lib/lineedit/keys.h"

namespace korq::lineedit {

namespace seq {
inline constexpr std::string_view kCsi = "\x1b[";
inline constexpr std::string_view kEraseDown = "\x1b[J";
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";
inline constexpr std::string_view kSgrReset = "\x1b[0m";
inline constexpr std::string_view kPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kPasteOff = "\x1b[?2004l";
inline constexpr std::string_view kTitleStart = "\x1b]0;";
inline constexpr std::string_view kTitleEnd = "\x07";
inline constexpr std::string_view kNewRow = "\r\n";
inline constexpr std::string_view kInterrupted = "^C\r\n";
}  // namespace seq

// How long a lone ESC waits for the rest of a sequence before it counts as the Escape key.
inline constexpr int kEscapeTimeoutMs = 30;

// One terminal: an input and an output descriptor. Reads keys (through KeyDecoder), reports
// window size changes (SIGWINCH wakes the read through a self-pipe) and writes whole frames.
// Raw mode is entered and left with RawMode; a Terminal leaves raw mode when destroyed.
class Terminal {
 public:
  Terminal(int inFd, int outFd);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  static bool isTerminal(int fd);

  // Raw mode for the lifetime of the object: no echo, no line buffering, no signals from
  // Ctrl-C/Ctrl-Z, no output processing; bracketed paste on. The previous modes come back on
  // destruction (or from restoreNow()).
  class RawMode {
   public:
    explicit RawMode(Terminal& t);
    ~RawMode();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    bool active() const { return active_; }

   private:
    bool active_ = false;
  };

  enum class Read { key, resize, end, error };
  // Waits for the next key, a window size change, or the end of input.
  Read readKey(Key* key);
  // Input bytes are already held (more keys follow at once): a redraw can wait.
  bool holdingInput() const { return decoder_.holding(); }

  // Columns of the window (80 when unknown).
  int columns() const;
  // Writes all bytes (one write() unless interrupted or partial).
  void write(std::string_view bytes) const;
  void setTitle(std::string_view title) const;

  // Puts the terminal back into the modes it had before raw mode, if raw mode is on. Only
  // async-signal-safe calls: usable from signal handlers and exit hooks.
  static void restoreNow();

 private:
  int in_;
  int out_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  KeyDecoder decoder_;
};

}  // namespace korq::lineedit
