#pragma once
#include <string>
#include <vector>

namespace korq {

// What a row of suggestions stands for: where completion offers it and how the line shows it.
enum class SuggestionKind : unsigned char { keyword, function, nameSpace, command, learned };

// One row of suggestions: the text offered and its description.
struct Suggestion {
  std::string text;
  std::string desc;
  SuggestionKind kind = SuggestionKind::keyword;
};

// The built-in rows: keywords, namespaces, show functions, functions and shell commands.
const std::vector<Suggestion>& staticSuggestions();

}  // namespace korq
