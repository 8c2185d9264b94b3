#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lineedit/menu.h"
#include "lib/lineedit/render.h"

namespace korq::lineedit {

struct Settings {
  std::string title;                    // window title while the editor lives
  std::vector<std::string> history;     // recall list seed, oldest first
  std::function<std::string()> prompt;  // asked before every drawing
  // Suggestions for the line and the cursor position in code points; the menu shows when this
  // returns entries.
  Completer complete;
  std::string wordSeparators = " \\(){}.,/-=+*";  // what an accepted suggestion replaces
  std::string suggestionSgr = "30;107";           // text of menu entries
  // The highlighted runs of the line (views of SGR texts that live as long as the editor);
  // none when empty.
  std::function<std::vector<Highlight>(std::string_view line)> highlight;
  // The rest of the newest matching history entry after the cursor (see Session::ghost), drawn
  // in ghostSgr.
  bool historySuggest = false;
  std::string ghostSgr = "90";
  // A line ending in a backslash and the lines that continue it are recalled as one entry
  // (see Session::Options::joinContinued).
  bool joinContinued = false;
  // Ctrl-X Ctrl-E: the line in a text editor. Called with the terminal in its normal modes and
  // the line being edited; returns the line's new text, or nullopt to keep it as it was.
  std::function<std::optional<std::string>(const std::string& line)> editExternally;
  std::function<void()> beforeTerminal;           // flush other output before the editor draws
  // Ctrl-C dropped the line being edited; called before the fresh prompt is asked for.
  std::function<void()> interrupted;
  // Called from the SIGTERM/SIGHUP handler (so async-signal-safe only): the program stops what
  // it is doing, so that the next readLine() can report the end.
  void (*onEndSignal)(int) = nullptr;
};

// An interactive line editor: a prompt, UTF-8 editing with wide characters, a completion menu
// with descriptions below the line, history recall, reverse search, bracketed paste and undo.
//
// Keys: Left/Right Ctrl-B/F, Home/End Ctrl-A/E, Alt-B/F and Ctrl-Left/Right by word,
// Backspace Ctrl-H, Delete, Ctrl-D (ends input on an empty line), Ctrl-K/U kill to end/start,
// Ctrl-W kill back to a space, Alt-Backspace/Alt-D kill a word (kills in a row make one text),
// Ctrl-Y yank, Ctrl-T transpose, Ctrl-_ undo, Ctrl-X Ctrl-E the line in a text editor, Ctrl-L clear screen, Ctrl-C drop the line (^C,
// fresh prompt), Ctrl-Z stop the process (the terminal as it was, the line again on resume),
// Up/Down Ctrl-P/N history (the line being edited stays the newest entry), Ctrl-R reverse
// search (again: older match; Enter enters the match; Escape/Ctrl-G cancel; another key takes
// the match and does its work).
// History suggestion: with historySuggest, the rest of the newest history entry that starts with
// the line shows dimmed after the cursor; Right/Ctrl-F at the end of the line take it, Alt-F
// (Ctrl-Right) its next word.
// Completion: the menu opens as you type; Tab/Down and Shift-Tab/Up move through it, the
// selected suggestion shows in the line in place of the word before the cursor (back to a word
// separator); Enter takes it and closes the menu (a second Enter enters the line); Escape
// closes the menu and takes the preview back; any other key keeps the preview. A paste goes
// into the line as it is, line breaks and all, and is entered only by Enter.
// The drawing fits the window: a line taller than the window shows the rows around the cursor,
// and the menu gets the rows that are left.
//
// On a terminal, while an editor lives it handles SIGWINCH (redraw), SIGCONT (raw mode again,
// redraw), SIGTSTP while reading (as Ctrl-Z), and SIGTERM and SIGHUP: the line being read is
// finished, readLine() returns nullopt and endSignal() names the signal; a second one ends the
// process at once with the terminal restored. korq::exitProcess restores the terminal too.
// Lines read plainly (input or output not a terminal) end the same way on SIGTERM and SIGHUP.
// When TERM names a terminal that cannot take escape sequences (dumb, cons25, emacs), the
// prompt is written as plain text and the terminal's own line mode reads the line.
class Editor {
 public:
  Editor(Settings settings, int inFd = 0, int outFd = 1);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // One line as typed (without the line end); nullopt at the end of input (Ctrl-D on an empty
  // line, end of file, SIGTERM or SIGHUP). In a terminal, raw mode lasts only while reading:
  // the terminal is in its normal modes again when this returns. When input or output is not
  // a terminal: plain line reading, no prompt, no title, no menu.
  std::optional<std::string> readLine();

  // The next readLine() starts with text in the line (not entered: Enter enters it).
  void preload(std::string text);

  // The signal (SIGTERM, SIGHUP) that asked the process to end, or 0; in a terminal and with
  // lines read plainly alike.
  int endSignal() const;

  // The recall list: the seed and every entered line that is not blank since.
  const std::vector<std::string>& history() const;

  // Puts the terminal back into its normal modes and title if an editor changed them.
  // Async-signal-safe.
  static void restoreTerminalNow();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korq::lineedit
