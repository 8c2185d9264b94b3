#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/lineedit/menu.h"
#include "shell/name_arena.h"
#include "shell/suggest_table.h"

namespace korq {

// What completion needs to know of the shell beside the line.
struct CompletionContext {
  bool continuing = false;                   // a query is being continued from earlier lines
  std::vector<std::string_view> workspaces;  // the names switch_workspace takes
};

// An entry of the store as completion hands it out: views into the store, valid until the
// next resetSuggestions() (learning more names never moves what is already there). The line
// editor's own entry, so that a menu of many entries is made once.
using SuggestionView = lineedit::Suggestion;

// What completion offers at a place in a line, and the byte offset where the word it completes
// starts (an accepted entry replaces no more than from there to the cursor).
struct Completion {
  std::vector<SuggestionView> entries;
  std::size_t replaceFrom = 0;
};

// What the prompt offers for completion: the built-in rows followed by names learned from
// printed results, each learned name once (kept in a NameArena).
class SuggestionStore {
 public:
  SuggestionStore();  // the built-in rows
  explicit SuggestionStore(const std::vector<Suggestion>& rows);

  // Adds name with the description desc (where it was seen; cut to kMaxDescBytes) unless it
  // was learned before (only learned names count: a name equal to a built-in row is added all
  // the same).
  void learnName(std::string_view name, std::string_view desc = NameArena::kLearnedDesc);
  static constexpr std::size_t kMaxDescBytes = 48;
  // Removes every learned name, and every row whose text equals one; forgets what was learned.
  void resetSuggestions() {
    entries_.forgetLearned();
    ++version_;
  }

  // The entries offered for `line` with the cursor at byte offset `cursor`, by where the
  // cursor is:
  //  - inside a quoted string, or after a space, an operator or a bracket: nothing;
  //  - in the first word of a line (not while a query is being continued): every entry;
  //  - after "switch_workspace ": the workspace names of `context` (even before a letter);
  //  - after any other shell command: nothing;
  //  - in a name right after a namespace ("M::cp"): learned names only;
  //  - elsewhere in a query: every entry but the shell commands.
  // Matching ignores letter case: entries that start with the word first, in list order; then,
  // for words of three characters or more, entries that hold the word's characters in order
  // with few others between them (at most one fewer than the word has, summed over the gaps).
  // A word that is one whole entry and matches nothing else gets no menu.
  Completion complete(std::string_view line, std::size_t cursor,
                      const CompletionContext& context = {}) const;
  // The same with the cursor at the end of the line.
  Completion complete(std::string_view line) const { return complete(line, line.size()); }

  // Every entry, in list order.
  std::vector<SuggestionView> suggestions() const;
  std::size_t size() const { return entries_.size(); }

 private:
  NameArena entries_;
  std::vector<std::string> commandsUpper_;  // the command rows' texts, and Q
  // What the last call matched (the positions of entries that start with the word, the views
  // of the others), kept for their capacity.
  mutable std::vector<NameArena::Position> firstMatches_;
  mutable std::vector<SuggestionView> otherMatches_;
  // Typing narrows: the entries a word of three characters or more holds in order (whether
  // offered or not) are the only ones a longer word can match; those kept may include some that
  // it was cheaper not to rule out, never fewer. For each word of the last calls
  // that is a prefix of the next (and for the same place), those entries; dropped when the
  // store changes.
  struct Narrowed {
    std::string upper;
    int place = 0;
    std::vector<NameArena::Position> candidates;
  };
  mutable std::vector<Narrowed> narrowed_;
  mutable std::uint64_t narrowedVersion_ = 0;
  std::uint64_t version_ = 0;  // changes with every name learned and every reset
};

}  // namespace korq
