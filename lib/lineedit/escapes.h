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
//   CSI <p> m, CSI 0m   colours of menu cells, of highlighted runs of the line and of ghost
//                       text, and back to the default (at the end of every run and row)
//   CSI ? 2004 h / l    bracketed paste on while reading a line, off otherwise
//   CSI 22;0 t          save the window title on the terminal's title stack, before ours
//   OSC 0 ; title BEL   window title, when the output is a terminal
//   CSI 23;0 t          give the saved title back: when the editor ends, on every way out of
//                       the process, and while the process is stopped by Ctrl-Z
//   "^C" CR LF          echo of Ctrl-C before a fresh prompt
//
// Nothing else: no cursor position queries, no alternate screen.
// A terminal that cannot take these (TERM dumb, cons25 or emacs) gets none of them: the prompt
// is written as plain text and the terminal reads the line in its own line mode.
//
// A resize redraws from the drawing's first row as found after the terminal rewrapped its rows
// to the new width (see render()); a terminal that does not rewrap (xterm, the Linux console)
// may then keep a stale row or lose a row above the prompt.
#include <string_view>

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

}  // namespace korq::lineedit
