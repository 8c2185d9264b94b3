#pragma once
#include <string>
#include <vector>

namespace korq {

// One row of suggestions: the text offered and its description.
struct Suggestion {
  std::string text;
  std::string desc;
};

// The built-in rows: keywords, namespaces, show functions, functions and shell commands.
const std::vector<Suggestion>& staticSuggestions();

}  // namespace korq
