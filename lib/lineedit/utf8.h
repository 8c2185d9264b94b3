#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "util/utf8.h"

namespace korq::lineedit {

using utf8::CodePoint;
using utf8::decodeAt;

// Start of the code point that ends at offset (0 stays 0).
std::size_t previousCodePoint(std::string_view text, std::size_t offset);

inline void appendUtf8(std::string& out, char32_t cp) { utf8::append(out, cp); }

// Code points in text[0, end).
std::size_t countCodePoints(std::string_view text, std::size_t end);

// Terminal columns of a code point: 0 for combining marks and format characters, 2 for East
// Asian wide and fullwidth characters (CJK, most emoji), 1 otherwise. Control characters give 0
// (the renderer draws them in caret notation). Our own table rather than wcwidth: wcwidth needs
// a process-wide setlocale and answers differently with each user's locale.
int displayWidth(char32_t cp);

// True for code points drawn on the character before them (combining marks, joiners).
bool isCombining(char32_t cp);

}  // namespace korq::lineedit
