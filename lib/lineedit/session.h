#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lineedit/buffer.h"
#include "lib/lineedit/keys.h"
#include "lib/lineedit/menu.h"

namespace korq::lineedit {

// The editing of lines, key by key, without any terminal: the buffer, the completion menu
// with its preview, history recall, reverse search, kills and undo.
// The caller draws the state after each key and acts on the outcome.
class Session {
 public:
  struct Options {
    Completer complete;
    std::string wordSeparators = " \\(){}.,/-=+*";
    std::size_t menuRows = 6;
    // Suggest the rest of the newest history entry that starts with the line (ghost text).
    bool historySuggest = false;
    // Lines that end in a backslash continue on the next line: the recall list holds such a
    // run and the line that ends it as one entry, the lines joined by line feeds without their
    // backslashes. A run that nothing ends (the last lines of the seed, lines dropped by
    // Ctrl-C) stays as separate lines.
    bool joinContinued = false;
  };
  // editExternally: Ctrl-X Ctrl-E asked for the line in a text editor (see replaceLine).
  enum class Outcome {
    editing,
    submitted,
    interrupted,
    endOfInput,
    clearScreen,
    suspend,
    editExternally
  };

  Session(Options options, std::vector<std::string> history);

  // Starts a new, empty line.
  void begin();
  Outcome feed(const Key& key);

  const Buffer& buffer() const { return buf_; }
  // The menu as it should be drawn now (asks the completer first when an edit made it stale).
  const Menu& menu();
  // Where the text an accepted suggestion replaces starts (the menu lines up under it).
  std::size_t menuAnchor() {
    menu();
    return wordStart_;
  }
  // What the newest history entry that starts with the line adds to it, while the cursor is at
  // the end of a line that is not empty, no menu is open and no search runs; else empty.
  // Right or Ctrl-F at the end of the line take all of it, Alt-F (Ctrl-Right) one word.
  std::string_view ghost();

  // While searching, the prompt shows the search instead of the caller's prompt.
  bool searching() const { return search_.has_value(); }
  std::string searchPrompt() const;

  // The line entered by the last `submitted` outcome.
  const std::string& line() const { return line_; }

  // The recall list, oldest first, with every entered line that is not blank appended as typed
  // (or joined with the lines it continues).
  const std::vector<std::string>& history() const { return history_; }
  // The line becomes text, taken as a paste is (line ends as LF, a tab as a space, no other
  // control characters), the cursor at its end (one undo step).
  void replaceLine(std::string text);

  // Adds a line entered some other way to the recall list (unless it is blank).
  void remember(const std::string& line);

 private:
  struct Search {
    std::string query;
    std::optional<std::size_t> match;  // index into history_
    bool failed = false;
    Buffer saved;
  };
  struct Snapshot {
    std::string text;
    std::size_t cursor = 0;
  };

  void edit(const Edit& e, bool joinUndo = false);
  void pushUndo(std::string text, std::size_t cursor);
  void undo();
  void commitPreview();
  std::size_t wordStart(std::string_view text, std::size_t cursor) const;
  void openMenu();
  void moveInMenu(bool forward);
  void recall(bool older);
  void kill(const Edit& e, bool backward, bool join);
  Outcome submit();
  std::optional<Outcome> feedSearch(const Key& key);
  void searchFrom(std::size_t start, bool skipSame);
  // Takes the ghost text, or only its first word; false when there is none.
  bool acceptGhost(bool oneWord);

  Options options_;
  std::vector<std::string> history_;
  Buffer buf_;
  std::string line_;

  Menu menu_;
  bool menuStale_ = false;
  std::string base_;  // the text the menu's preview replaces part of
  std::size_t baseCursor_ = 0;
  std::size_t wordStart_ = 0;

  std::size_t recallAt_ = 0;                        // history_.size(): the line being edited
  std::vector<std::optional<std::string>> drafts_;  // lines changed while browsing
  std::optional<Search> search_;

  std::string killed_;
  bool killing_ = false;  // the last key killed text: another kill joins it
  std::vector<Snapshot> undo_;
  bool typing_ = false;  // the last key typed a character: another one joins its undo step
  bool afterCtrlX_ = false;  // Ctrl-X was the last key: Ctrl-E now opens the editor
  // Lines ending in a backslash not yet followed by the line that ends them (joinContinued).
  std::vector<std::string> continued_;
  void record(const std::string& line);
  void dropContinued();
};

}  // namespace korq::lineedit
