#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lineedit/menu.h"

namespace korq::lineedit {

struct Settings {
  std::string title;                    // window title, set once before the first line
  std::vector<std::string> history;     // recall list seed, oldest first
  std::function<std::string()> prompt;  // asked before every drawing
  // Suggestions for the line and the cursor position in code points; the menu shows when this
  // returns entries and the text an accepted suggestion would replace is not empty.
  std::function<std::vector<Suggestion>(std::string_view line, std::size_t cursorChars)> complete;
  std::string wordSeparators = " \\(){}.,/-=+*";  // what an accepted suggestion replaces
  std::string suggestionSgr = "30;107";           // text of menu entries
  std::function<void()> beforeTerminal;           // flush other output before the editor draws
};

// An interactive line editor: a prompt, UTF-8 editing with wide characters, a completion menu
// with descriptions below the line, history recall, reverse search and bracketed paste.
//
// Keys: Left/Right Ctrl-B/F, Home/End Ctrl-A/E, Alt-B/F and Ctrl-Left/Right by word,
// Backspace Ctrl-H, Delete, Ctrl-D (ends input on an empty line), Ctrl-K/U kill to end/start,
// Ctrl-W kill back to a space, Alt-Backspace/Alt-D kill a word, Ctrl-Y yank, Ctrl-T transpose,
// Ctrl-L clear screen, Ctrl-C drop the line (^C, fresh prompt), Up/Down Ctrl-P/N history (the
// line being edited stays the newest entry), Ctrl-R reverse search (again: older match; Enter
// enters the match; Escape/Ctrl-G cancel; another key takes the match and does its work).
// Completion: the menu opens as you type; Tab/Down and Shift-Tab/Up move through it, the
// selected suggestion shows in the line in place of the word before the cursor (back to a word
// separator); Escape closes the menu and takes the preview back; any other key keeps the
// preview, and Enter enters the line as shown (what you see is what runs: one key, no second
// Enter). A paste of several lines enters each complete line in turn as if typed, the way a
// query shell runs a pasted script; an unfinished last line stays in the next prompt.
//
// On a terminal, while an editor lives it handles SIGWINCH (redraw), SIGTERM and SIGHUP (the
// terminal is restored, then the signal's default action ends the process); korq::exitProcess
// restores the terminal too.
class Editor {
 public:
  Editor(Settings settings, int inFd = 0, int outFd = 1);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // One line as typed (without the line end); nullopt at the end of input (Ctrl-D on an empty
  // line, end of file). In a terminal, raw mode lasts only while reading: the terminal is in
  // its normal modes again when this returns. When input or output is not a terminal: plain
  // line reading, no prompt, no title, no menu.
  std::optional<std::string> readLine();

  // The recall list: the seed and every entered non-empty line since.
  const std::vector<std::string>& history() const;

  // Puts the terminal back into its normal modes if an editor left it raw. Async-signal-safe.
  static void restoreTerminalNow();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korq::lineedit
