#pragma once
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lineedit/buffer.h"
#include "lib/lineedit/keys.h"
#include "lib/lineedit/menu.h"

namespace korq::lineedit {

using Completer =
    std::function<std::vector<Suggestion>(std::string_view line, std::size_t cursorChars)>;

// The editing of lines, key by key, without any terminal: the buffer, the completion menu
// with its preview, history recall, reverse search and the lines of a multi-line paste.
// The caller draws the state after each key and acts on the outcome.
class Session {
 public:
  struct Options {
    Completer complete;
    std::string wordSeparators = " \\(){}.,/-=+*";
    std::size_t menuRows = 6;
  };
  enum class Outcome { editing, submitted, interrupted, endOfInput, clearScreen };

  Session(Options options, std::vector<std::string> history);

  // Starts a new line: empty, or the unfinished last line of an earlier multi-line paste.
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
  // While searching, the prompt shows the search instead of the caller's prompt.
  bool searching() const { return search_.has_value(); }
  std::string searchPrompt() const;

  // The line entered by the last `submitted` outcome.
  const std::string& line() const { return line_; }
  // Complete lines of a multi-line paste still to be handed out, one per call, before the
  // next line is edited.
  bool hasQueuedLine() const { return !queued_.empty(); }
  std::string takeQueuedLine();

  // The recall list, oldest first, with every entered non-empty line appended as typed.
  const std::vector<std::string>& history() const { return history_; }
  // Adds a line entered some other way (a non-empty one) to the recall list.
  void remember(const std::string& line);

 private:
  struct Search {
    std::string query;
    std::optional<std::size_t> match;  // index into history_
    bool failed = false;
    Buffer saved;
  };

  void edit(const Edit& e);
  void commitPreview();
  std::size_t wordStart(std::string_view text, std::size_t cursor) const;
  void openMenu();
  void moveInMenu(bool forward);
  void recall(bool older);
  void kill(const Edit& e);
  Outcome submit();
  Outcome paste(std::string_view text);
  std::optional<Outcome> feedSearch(const Key& key);
  void searchFrom(std::size_t start, bool skipSame);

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

  std::deque<std::string> queued_;
  std::string draft_;
};

}  // namespace korq::lineedit
