#pragma once
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace korq {

struct Suggestion {
  std::string text;
  std::string desc;
};

// The built-in rows: keywords, namespaces, show functions, functions and shell commands.
const std::vector<Suggestion>& staticSuggestions();

// What the prompt offers for completion: the built-in rows followed by names learned from
// printed results, each learned name once.
class SuggestionStore {
 public:
  SuggestionStore();  // the built-in rows
  explicit SuggestionStore(std::vector<Suggestion> rows);

  // Adds name with the description "---" unless it was learned before (only learned names
  // count: a name equal to a built-in row is added all the same).
  void learnName(std::string_view name);
  // Removes every learned name, and every row whose text equals one; forgets what was learned.
  void ResetSug();

  // The entries offered for the line text before the cursor: the word back to the last space,
  // matched as an in-order subsequence of each entry's text, ignoring letter case; none for
  // an empty word. A word that starts with a namespace prefix ("M::cp") is matched without
  // it. Entries whose text starts with the word come first, then the other matches, each
  // group in list order; no limit. replaceFrom, when given, receives the byte offset where the
  // matched word starts (after any namespace prefix): an accepted entry replaces no more.
  std::vector<const Suggestion*> Complete(std::string_view beforeCursor,
                                          std::size_t* replaceFrom = nullptr) const;

  const std::vector<Suggestion>& suggestions() const { return suggestions_; }

 private:
  void add(Suggestion s);

  std::vector<Suggestion> suggestions_;
  std::vector<std::string> upper_;  // upper-cased text of each entry, for matching
  std::unordered_set<std::string> learnedSet_;
};

}  // namespace korq
