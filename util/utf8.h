#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace korq::utf8 {

// One code point read from UTF-8 text. An invalid, overlong or truncated sequence reads as
// U+FFFD of length 1 (see invalid()), so every byte of any text belongs to exactly one code
// point. At or past the end: value 0, length 0.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
  // A byte that starts no valid sequence (a real U+FFFD takes three bytes).
  bool invalid() const { return value == 0xFFFD && length == 1; }
};
CodePoint decodeAt(std::string_view text, std::size_t offset);

// Appends cp as UTF-8; a surrogate or a value beyond U+10FFFF as U+FFFD.
void append(std::string& out, char32_t cp);

}  // namespace korq::utf8
