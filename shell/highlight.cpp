/*
 * Colours a line by cutting it into tokens and choosing at most one colour for each. Words are
 * looked up, in upper case, in two sets built from the suggestion rows; other tokens are judged by
 * their kind alone. A token that gets no colour yields no run.
 */
#include "shell/highlight.h"

#include <string>
#include <unordered_set>

#include "shell/krql.h"
#include "shell/suggest_table.h"
#include "util/ascii.h"

namespace korq {
namespace {

// The built-in keywords and function names, upper case ("FILL()" gives FILL,
// "show_tag_value(keyin=[])" SHOW_TAG_VALUE, the math rows their own text).
struct Words {
  std::unordered_set<std::string> keywords, functions;
  Words() {
    for (const Suggestion& row : staticSuggestions()) {
      std::string name = row.text.substr(0, row.text.find('('));
      for (char& c : name) c = ascii::toUpper(c);
      if (row.kind == SuggestionKind::keyword) keywords.insert(name);
      if (row.kind == SuggestionKind::function) functions.insert(name);
    }
  }
};

// Built on the first call and shared by later ones, so later changes to the suggestion rows would
// not show.
const Words& words() {
  static const Words w;
  return w;
}

}  // namespace

std::vector<lineedit::Highlight> highlightLine(std::string_view line) {
  std::vector<lineedit::Highlight> out;
  const std::vector<krql::Token> tokens = krql::tokenize(line);
  std::string upper;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const krql::Token& t = tokens[i];
    // The variable may share its name with the namespace: before "::" the lookup ignores
    // variables.
    std::string_view sgr;
    // Tested before the kind, so an unclosed string turns red instead of taking the string colour.
    if (t.broken) {
      sgr = sgr::kBroken;
    } else {
      switch (t.kind) {
        case krql::TokenKind::nameSpace:
          sgr = sgr::kNameSpace;
          break;
        case krql::TokenKind::string:
          sgr = sgr::kString;
          break;
        case krql::TokenKind::number:
          sgr = sgr::kNumber;
          break;
        case krql::TokenKind::word: {
          upper.assign(line.substr(t.begin, t.end - t.begin));
          for (char& c : upper) c = ascii::toUpper(c);
          // A function needs the bracket and a keyword must not have it: "abs" alone and "by(x)"
          // both stay plain.
          const bool called = i + 1 < tokens.size() && line[tokens[i + 1].begin] == '(';
          if (called && words().functions.contains(upper)) {
            sgr = sgr::kFunction;
          } else if (!called && words().keywords.contains(upper)) {
            sgr = sgr::kKeyword;
          }
          break;
        }
        default:
          break;
      }
    }
    if (!sgr.empty()) out.push_back({t.begin, t.end, sgr});
  }
  return out;
}

}  // namespace korq
