#pragma once
// ASCII letter case: A-Z and a-z only, whatever the locale. Every other byte, the bytes of
// UTF-8 sequences included, is left as it is, so folding never breaks a multi-byte character.
#include <string>
#include <string_view>

namespace korq::ascii {

constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a and b are equal once their ASCII letters are folded.
constexpr bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toLower(a[i]) != toLower(b[i])) return false;
  }
  return true;
}

// Whether text begins with prefix once their ASCII letters are folded.
constexpr bool startsWithFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalFold(text.substr(0, prefix.size()), prefix);
}

// Whether every byte of s is ASCII.
constexpr bool isAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

constexpr bool hasLower(std::string_view s) {
  for (char c : s) {
    if (isLower(c)) return true;
  }
  return false;
}

inline std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toLower(c);
  return out;
}

inline std::string uppered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toUpper(c);
  return out;
}

}  // namespace korq::ascii
