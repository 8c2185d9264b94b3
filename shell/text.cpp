/*
 * Rewrites shell input as UTF-8 text in three independent ways: collapsing white space outside
 * quotes, and upper-casing either for command names or for text in general. Each function walks
 * its input once, decoding a code point at a time and advancing by the decoded length, and builds
 * a new string. No state is kept between calls, and malformed bytes pass through instead of ending
 * the walk.
 */
#include "shell/text.h"

#include <cstdint>

#include "util/ascii.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace korq {
namespace {

bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string normalizeLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  bool pendingSpace = false;
  char quote = 0;  // the quote character of the quoted text the loop is in, if any
  for (std::size_t i = 0; i < line.size();) {
    const utf8::CodePoint c = utf8::decodeAt(line, i);
    const std::size_t n = c.length;  // an invalid byte is a word character, kept as it is
    if (quote) {
      // Quoted text is kept exactly; a backslash keeps the character after it in the quote.
      std::size_t take = n;
      // The escaped character is copied together with its backslash, so in "a\"b" the middle quote
      // never reaches the closing test below. A backslash that ends the line is copied alone.
      if (line[i] == '\\' && i + 1 < line.size()) {
        take += utf8::decodeAt(line, i + 1).length;
      } else if (line[i] == quote) {
        quote = 0;
      }
      out.append(line.substr(i, take));
      i += take;
      continue;
    }
    if (!c.invalid() && isSpace(c.value)) {
      // A space is only noted here and written when another word follows, which drops trailing
      // white space; the empty check drops leading white space.
      pendingSpace = !out.empty();
      i += n;
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    if (line[i] == '\'' || line[i] == '"' || line[i] == '`') quote = line[i];
    out.append(line.substr(i, n));
    i += n;
  }
  return out;
}

std::string upperForCommand(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (std::size_t i = 0; i < word.size();) {
    const utf8::CodePoint c = utf8::decodeAt(word, i);
    const char32_t cp = c.value;
    const std::size_t n = c.length;
    const char* asciiForm = nullptr;
    switch (cp) {
      case 0x131:
        asciiForm = "I";
        break;  // dotless i
      case 0x17F:
        asciiForm = "S";
        break;  // long s
      case 0xDF:
        asciiForm = "SS";
        break;  // sharp s
      case 0xFB00:
        asciiForm = "FF";
        break;
      case 0xFB01:
        asciiForm = "FI";
        break;
      case 0xFB02:
        asciiForm = "FL";
        break;
      case 0xFB03:
        asciiForm = "FFI";
        break;
      case 0xFB04:
        asciiForm = "FFL";
        break;
      case 0xFB05:
      case 0xFB06:
        asciiForm = "ST";
        break;
      default:
        break;
    }
    // No expansion is longer in bytes than the letter it replaces (U+FB03 takes three bytes, as
    // does "FFI"), so the reserved size suffices.
    if (asciiForm)
      out += asciiForm;
    else if (cp < 0x80)
      out += ascii::toUpper(static_cast<char>(cp));
    else
      out.append(word.substr(i, n));
    i += n;
  }
  return out;
}

std::string upperUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::CodePoint c = utf8::decodeAt(text, i);
    const char32_t cp = c.value;
    const std::size_t n = c.length;
    // Copied raw, because appending the decoded value would encode it as a different byte
    // sequence.
    if (c.invalid()) {
      out += text[i];
      ++i;
      continue;
    }
    if (cp < 0x80) {
      out += ascii::toUpper(static_cast<char>(cp));
    } else {
      // The mapping is one to one, so sharp s stays as it is here, but byte lengths can change:
      // dotless i shrinks from two bytes to one. Offsets into the result therefore need not match
      // offsets into text.
      utf8::append(out, unicode::toUpper(cp));
    }
    i += n;
  }
  return out;
}

}  // namespace korq
