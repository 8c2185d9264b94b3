#pragma once
// UTF-8 text, one rule everywhere: a well-formed sequence is one code point; every byte that
// starts none (a stray continuation byte, a bad lead byte, a missing or bad continuation, an
// overlong form, a surrogate, a code point above U+10FFFF) stands alone for U+FFFD. The
// functions the hot loops call are inline with a fast path for ASCII.
#include <cstddef>
#include <string>
#include <string_view>

namespace korq::utf8 {

// Whether c is a continuation byte (10xxxxxx), which starts no character.
constexpr bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length a lead byte announces, without checking what follows: 4 from 0xF0, 3 from 0xE0,
// 2 from 0xC0, else 1.
constexpr std::size_t announcedLength(unsigned char c) {
  return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// Length of the well-formed sequence at p (1 to 4), or 0 when none starts there.
inline std::size_t validLength(const unsigned char* p, const unsigned char* end) {
  const unsigned c = p[0];
  if (c < 0x80) return 1;
  const auto avail = static_cast<std::size_t>(end - p);
  auto cont = [](unsigned b) { return (b & 0xC0) == 0x80; };
  if (c < 0xC2) return 0;
  if (c < 0xE0) return (avail >= 2 && cont(p[1])) ? 2 : 0;
  if (c < 0xF0) {
    if (avail < 3) return 0;
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return (p[1] >= lo && p[1] <= hi && cont(p[2])) ? 3 : 0;
  }
  if (c < 0xF5) {
    if (avail < 4) return 0;
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return (p[1] >= lo && p[1] <= hi && cont(p[2]) && cont(p[3])) ? 4 : 0;
  }
  return 0;
}

// The same for the sequence at text[offset] (offset < text.size()).
inline std::size_t validLength(std::string_view text, std::size_t offset) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  return validLength(p + offset, p + text.size());
}

// One code point read from UTF-8 text. An invalid byte reads as U+FFFD of length 1 (see
// invalid()), so every byte of any text belongs to exactly one code point. At or past the
// end: value 0, length 0.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
  // A byte that starts no valid sequence (a real U+FFFD takes three bytes).
  bool invalid() const { return value == 0xFFFD && length == 1; }
};

// The code point of the well-formed sequence of n bytes (1 to 4) at p.
inline char32_t valueOf(const unsigned char* p, std::size_t n) {
  if (n == 1) return p[0];
  char32_t cp = p[0] & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (p[k] & 0x3F);
  return cp;
}

inline CodePoint decodeAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return {0, 0};
  auto p = reinterpret_cast<const unsigned char*>(text.data()) + offset;
  if (*p < 0x80) return {*p, 1};
  const std::size_t n =
      validLength(p, reinterpret_cast<const unsigned char*>(text.data()) + text.size());
  if (n == 0) return {0xFFFD, 1};
  return {valueOf(p, n), n};
}

// Start of the code point that ends at offset (0 stays 0).
std::size_t previousCodePoint(std::string_view text, std::size_t offset);

// Code points in text[0, end).
std::size_t countCodePoints(std::string_view text, std::size_t end);

// Bytes of text that are not continuation bytes: its characters when the text is valid, and
// a count that needs no decoding.
inline std::size_t countStarts(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += !isContinuation(c);
  return n;
}

// The first offset at or after `from` that holds no continuation byte (text.size() when none
// does): where the next character starts.
inline std::size_t nextStart(std::string_view text, std::size_t from) {
  while (from < text.size() && isContinuation(text[from])) ++from;
  return from < text.size() ? from : text.size();
}

// The offset at or before cut (cut <= text.size()) where a character starts: cut moves back
// over at most three continuation bytes, so a valid character is never split.
std::size_t startAtOrBefore(std::string_view text, std::size_t cut);

// Appends cp as UTF-8; a surrogate or a value beyond U+10FFFF as U+FFFD.
inline void append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    const char b[] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[] = {static_cast<char>(0xE0 | (cp >> 12)),
                      static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[] = {
        static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

}  // namespace korq::utf8
