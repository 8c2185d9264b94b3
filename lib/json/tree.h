#pragma once
// Internal to lib/json: the UTF-8 rule that reading and writing share (the word stream behind
// Document and Cell is in nodes.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/json/document.h"

namespace korq::json::detail {

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 when none starts there: a
// stray continuation byte, a bad lead byte, a missing or bad continuation, an overlong form,
// a surrogate or a code point above U+10FFFF. Each such byte stands for one U+FFFD.
inline std::size_t utf8Length(const unsigned char* p, const unsigned char* end) {
  unsigned c = p[0];
  if (c < 0x80) return 1;
  std::size_t avail = static_cast<std::size_t>(end - p);
  auto cont = [](unsigned b) { return (b & 0xC0) == 0x80; };
  if (c < 0xC2) return 0;
  if (c < 0xE0) return (avail >= 2 && cont(p[1])) ? 2 : 0;
  if (c < 0xF0) {
    if (avail < 3) return 0;
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return (p[1] >= lo && p[1] <= hi && cont(p[2])) ? 3 : 0;
  }
  if (c < 0xF5) {
    if (avail < 4) return 0;
    unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return (p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3])) ? 4 : 0;
  }
  return 0;
}

inline void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Whether two member names are equal ignoring letter case: ASCII letters fold, and so do the
// two non-ASCII letters whose case folds onto ASCII (U+017F long s, U+212A Kelvin sign);
// every other character must match exactly.
bool foldEqual(std::string_view a, std::string_view b);

}  // namespace korq::json::detail
