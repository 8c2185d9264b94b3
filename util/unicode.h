#pragma once
#include <cstddef>
#include <string_view>

// Character properties from the Unicode character database (libutf8proc): the same answers
// whatever the user's locale, and no process-wide setlocale.
namespace korq::unicode {

namespace detail {
// displayWidth from U+0300 on, where the combining marks begin.
int displayWidthFrom0300(char32_t cp);
}  // namespace detail

// Terminal columns of a code point: 0 for combining marks and format characters (the soft
// hyphen excepted) and the Hangul medial vowels and final consonants, 2 for East Asian wide
// and fullwidth characters (CJK, most emoji) and the whole CJK ideograph blocks and planes 2
// and 3, 1 otherwise. Control characters give 0 (the line editor draws them in caret
// notation).
inline int displayWidth(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  if (cp < 0x300) return 1;  // ASCII, Latin-1 and the Latin extensions: inline
  return detail::displayWidthFrom0300(cp);
}

// Terminal columns of a UTF-8 text: displayWidth summed over its code points (a byte that
// starts no valid sequence counts as one column, as U+FFFD).
std::size_t textWidth(std::string_view text);

// The bytes of the longest start of text that fits in `columns` columns: a character never
// split, and the combining marks after the last character that fits kept with it.
std::size_t prefixForWidth(std::string_view text, std::size_t columns);

// True for code points drawn on the character before them (combining marks, joiners).
bool isCombining(char32_t cp);

// The simple upper-case mapping of a code point (itself when it has none). Sharp s stays as
// it is: its upper-case form is two letters.
char32_t toUpper(char32_t cp);

}  // namespace korq::unicode
