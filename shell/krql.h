#pragma once
// The query language's words as the prompt sees them while a line is typed: enough to tell
// where completion may offer what and how the line is coloured, nothing of its grammar.
#include <cstddef>
#include <string_view>
#include <vector>

namespace korq::krql {

enum class TokenKind : unsigned char {
  space,      // spaces, tabs, line breaks
  word,       // letters, digits, '_' and '.' (and any non-ASCII character): a name or keyword
  nameSpace,  // a word followed by "::", the "::" included ("M::", "metric::")
  number,     // a word that starts with a digit, or a '.' followed by one ("1.5e3", "10m")
  string,     // '...', "..." or `...`, a backslash escaping the next character
  open,       // ( [ {
  close,      // ) ] }
  other,      // any other character (operators, commas, a lone ':')
};

struct Token {
  TokenKind kind = TokenKind::other;
  std::size_t begin = 0;  // byte offsets in the line
  std::size_t end = 0;
  // A string without its closing quote, a bracket without its partner (or with the wrong
  // one), shown as a mistake.
  bool broken = false;
};

// The tokens of text, covering it from start to end without gaps. Bytes are taken as they
// are: a malformed UTF-8 sequence is part of a word like any other non-ASCII byte.
std::vector<Token> tokenize(std::string_view text);

}  // namespace korq::krql
