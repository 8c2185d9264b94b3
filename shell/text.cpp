#include "shell/text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace korq {
namespace {

// Decodes the code point at s[i]; returns its length, or 0 for an invalid byte.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned c = b(0);
  std::size_t avail = s.size() - i;
  auto cont = [&](std::size_t k) { return k < avail && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c < 0xE0 && cont(1)) {
    cp = ((c & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c < 0xF0 && cont(1) && cont(2)) {
    cp = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c < 0xF5 && cont(1) && cont(2) && cont(3)) {
    cp = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

void encode(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// A UTF-8 C locale for case mapping that does not depend on the user's locale.
locale_t utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

}  // namespace

std::string normalizeLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  bool pendingSpace = false;
  for (std::size_t i = 0; i < line.size();) {
    char32_t cp = 0;
    std::size_t n = decode(line, i, cp);
    if (n == 0) {
      n = 1;
      cp = 0xFFFD;  // an invalid byte is a word character, kept as it is
    } else if (isSpace(cp)) {
      pendingSpace = !out.empty();
      i += n;
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    out.append(line.substr(i, n));
    i += n;
  }
  return out;
}

std::string upperForCommand(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (std::size_t i = 0; i < word.size();) {
    char32_t cp = 0;
    std::size_t n = decode(word, i, cp);
    if (n == 0) n = 1, cp = 0xFFFD;
    const char* ascii = nullptr;
    switch (cp) {
      case 0x131: ascii = "I"; break;    // dotless i
      case 0x17F: ascii = "S"; break;    // long s
      case 0xDF: ascii = "SS"; break;    // sharp s
      case 0xFB00: ascii = "FF"; break;
      case 0xFB01: ascii = "FI"; break;
      case 0xFB02: ascii = "FL"; break;
      case 0xFB03: ascii = "FFI"; break;
      case 0xFB04: ascii = "FFL"; break;
      case 0xFB05: case 0xFB06: ascii = "ST"; break;
      default: break;
    }
    if (ascii) out += ascii;
    else if (cp >= 'a' && cp <= 'z') out += static_cast<char>(cp - 'a' + 'A');
    else out.append(word.substr(i, n));
    i += n;
  }
  return out;
}

std::string upperUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  locale_t loc = utf8Locale();
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = decode(text, i, cp);
    if (n == 0) {
      out += text[i];
      ++i;
      continue;
    }
    if (cp < 0x80) {
      out += (cp >= 'a' && cp <= 'z') ? static_cast<char>(cp - 'a' + 'A') : static_cast<char>(cp);
    } else if (loc) {
      encode(out, static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc)));
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace korq
