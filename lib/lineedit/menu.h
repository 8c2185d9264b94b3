#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korq::lineedit {

// An entry of the completion menu. The texts are views: they must stay valid while the menu
// can show them, that is until the next call of the completer or the end of readLine(), so a
// completer over a large list returns cheaply without copying it.
struct Suggestion {
  std::string_view text;
  std::string_view description;
  bool operator==(const Suggestion&) const = default;
};

// What a completer offers for a line: the entries, and the code point from which an accepted
// entry may replace text (it replaces back to the nearest word separator, never further), so a
// completer that matched only part of the word (the name after a namespace prefix) keeps the
// rest. Converts from a plain list of entries.
struct Completions {
  Completions() = default;
  Completions(std::vector<Suggestion> list) : entries(std::move(list)) {}  // NOLINT(implicit)
  std::vector<Suggestion> entries;
  std::size_t replaceFrom = 0;
};

using Completer = std::function<Completions(std::string_view line, std::size_t cursorChars)>;

// The completion menu's state: its entries, the selected one (none at first) and the window of
// at most `rows` entries on screen, which scrolls to keep the selection visible. Moving wraps.
class Menu {
 public:
  static constexpr int kNone = -1;

  void open(std::vector<Suggestion> entries, std::size_t rows);
  void close();
  bool isOpen() const { return !entries_.empty(); }

  void next();
  void previous();

  const std::vector<Suggestion>& entries() const { return entries_; }
  int selected() const { return selected_; }
  const Suggestion* selection() const;
  std::size_t first() const { return first_; }
  std::size_t visibleRows() const;

 private:
  void select(int index);
  std::vector<Suggestion> entries_;
  std::size_t rows_ = 0;
  int selected_ = kNone;
  std::size_t first_ = 0;
};

}  // namespace korq::lineedit
