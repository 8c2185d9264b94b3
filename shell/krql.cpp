/*
 * Cuts a line into tokens in one pass from left to right. The byte at the current position chooses
 * the branch, and each branch moves past at least one byte, so the loop ends and each token begins
 * where the last one stopped. Strings and opening brackets start out broken and are cleared once
 * their closing counterpart is found. Open brackets wait on a stack of output indexes, so a
 * closing one can still mend a token already written.
 */
#include "shell/krql.h"

namespace korq::krql {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '.';
}

char partnerOf(char close) { return close == ')' ? '(' : close == ']' ? '[' : '{'; }

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> out;
  std::vector<std::size_t> openBrackets;  // indexes into out
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    Token t;
    t.begin = i;
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      t.kind = TokenKind::space;
      while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    } else if (c == '"' || c == '\'' || c == '`') {
      t.kind = TokenKind::string;
      t.broken = true;
      for (++i; i < n; ++i) {
        // The byte after a backslash is skipped unseen, so an escaped quote cannot close the
        // string.
        if (text[i] == '\\') {
          if (++i == n) break;
        } else if (text[i] == c) {
          ++i;
          t.broken = false;
          break;
        }
      }
      if (i > n) i = n;
    } else if (isWordByte(c)) {
      const bool number = isDigit(c) || (c == '.' && i + 1 < n && isDigit(text[i + 1]));
      while (i < n && isWordByte(text[i])) {
        // An exponent's sign belongs to the number: 1e-3, 2.5E+10.
        if (number && (text[i] == 'e' || text[i] == 'E') && i + 2 < n &&
            (text[i + 1] == '-' || text[i + 1] == '+') && isDigit(text[i + 2])) {
          i += 2;
        }
        ++i;
      }
      t.kind = number ? TokenKind::number : TokenKind::word;
      if (!number && text.substr(i, 2) == "::") {
        t.kind = TokenKind::nameSpace;
        i += 2;
      }
    } else if (c == '(' || c == '[' || c == '{') {
      t.kind = TokenKind::open;
      t.broken = true;  // until its partner comes
      openBrackets.push_back(out.size());
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      t.kind = TokenKind::close;
      ++i;
      // A wrong closer leaves the stack alone, so the open bracket can still find its partner: in
      // f(x]) only the ] stays broken.
      if (!openBrackets.empty() && text[out[openBrackets.back()].begin] == partnerOf(c)) {
        out[openBrackets.back()].broken = false;
        openBrackets.pop_back();
      } else {
        t.broken = true;
      }
    } else {
      t.kind = TokenKind::other;
      ++i;
    }
    t.end = i;
    out.push_back(t);
  }
  return out;
}

}  // namespace korq::krql
