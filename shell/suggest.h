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

// What the prompt offers for completion: the built-in rows followed by names learned from
// printed results, each learned name once.
class SuggestionStore {
 public:
  SuggestionStore() = default;
  explicit SuggestionStore(std::vector<Suggestion> builtIn) : suggestions_(std::move(builtIn)) {}

  // Adds name with the description "---" unless it was learned before.
  void learnName(std::string_view name) {
    auto [it, fresh] = learnedSet_.emplace(name);
    if (fresh) suggestions_.push_back({*it, "---"});
  }

  const std::vector<Suggestion>& suggestions() const { return suggestions_; }
  bool learned(std::string_view name) const { return learnedSet_.count(std::string(name)) > 0; }

 private:
  std::vector<Suggestion> suggestions_;
  std::unordered_set<std::string> learnedSet_;
};

}  // namespace korq
