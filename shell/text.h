#pragma once
#include <string>
#include <string_view>

namespace korq {

// Splits line at runs of white space (ASCII and Unicode white space: NEL, no-break space,
// the space separators, line and paragraph separators) and joins the words with single
// spaces; nothing at either end. Quoted text ('...', "..." or `...`, where a backslash keeps
// the next character inside the quote) is kept exactly as typed, white space included, up to
// its closing quote or the end of the line: a query searches for the value that was typed.
std::string normalizeLine(std::string_view line);

// The upper-case form of a word for comparing it with the ASCII command names: ASCII letters
// upper-cased, and the few non-ASCII letters whose upper-case form is ASCII (dotless i, long s,
// sharp s, the Latin ligatures) expanded to it. Other characters are kept as they are.
std::string upperForCommand(std::string_view word);

// Simple Unicode upper-casing of every character (invalid UTF-8 bytes kept as they are).
std::string upperUnicode(std::string_view text);

}  // namespace korq
