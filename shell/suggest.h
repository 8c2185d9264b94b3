#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

#include "shell/name_arena.h"
#include "shell/suggest_table.h"

namespace korq {

// An entry of the store as completion hands it out: views into the store, valid until the
// next resetSuggestions() (learning more names never moves what is already there).
struct SuggestionView {
  std::string_view text;
  std::string_view desc;
};

// What the prompt offers for completion: the built-in rows followed by names learned from
// printed results, each learned name once (kept in a NameArena).
class SuggestionStore {
 public:
  SuggestionStore();  // the built-in rows
  explicit SuggestionStore(const std::vector<Suggestion>& rows);

  // Adds name with the description "---" unless it was learned before (only learned names
  // count: a name equal to a built-in row is added all the same).
  void learnName(std::string_view name) { entries_.learn(name); }
  // Removes every learned name, and every row whose text equals one; forgets what was learned.
  void resetSuggestions() { entries_.forgetLearned(); }

  // The entries offered for the line text before the cursor: the word back to the last space,
  // matched as an in-order subsequence of each entry's text, ignoring letter case; none for
  // an empty word. A word that starts with a namespace prefix ("M::cp") is matched without
  // it. Entries whose text starts with the word come first, then the other matches, each
  // group in list order; no limit. replaceFrom, when given, receives the byte offset where the
  // matched word starts (after any namespace prefix): an accepted entry replaces no more.
  std::vector<SuggestionView> complete(std::string_view beforeCursor,
                                       std::size_t* replaceFrom = nullptr) const;

  // Every entry, in list order.
  std::vector<SuggestionView> suggestions() const;
  std::size_t size() const { return entries_.size(); }

 private:
  NameArena entries_;
};

}  // namespace korq
