#pragma once
// Text from a reply or a file made safe to write to a terminal: nothing in it can start an
// escape sequence, move the cursor, ring the bell or end a line that korq did not end.
#include <cstddef>
#include <string>
#include <string_view>

namespace korq {

// What happens to line feed and tab. Both are harmless to a terminal, but inside one value
// a line feed forges a line of korq's own layout; a body quoted whole keeps its line breaks.
enum class Breaks { escape, keep };

// Appends text with every control character shown in a visible escaped form:
// - C0 controls and DEL as a backslash escape: \a \b \t \n \v \f \r for the bytes that have
//   one, \xNN (two lower-case hex digits) for the others: ESC is \x1b, NUL \x00, DEL \x7f;
// - C1 controls (U+0080 to U+009F, which some terminals take as ESC sequences) as \u0080 to
//   \u009f;
// - a byte that is not part of valid UTF-8 (stray continuation bytes, overlong or truncated
//   sequences, surrogates) as \xNN with its value, so nothing is lost and nothing reaches
//   the terminal that it could decode as a C1 control.
// Every other character, valid UTF-8 of any script, is appended unchanged; a backslash in the
// text is not doubled (the form is for reading, not for decoding back). With Breaks::keep,
// line feed and tab are appended unchanged too. Text with no byte to escape costs one scan
// and one append.
void appendVisible(std::string& out, std::string_view text, Breaks breaks = Breaks::escape);

// The same as a new string.
std::string visible(std::string_view text, Breaks breaks = Breaks::escape);

// How much of a server's text a message quotes.
inline constexpr std::size_t kQuoteLimit = 4096;

// A server's text as a message quotes it: at most `limit` bytes of it (cut at a character
// boundary), made visible (line breaks kept unless told otherwise), followed by
// "... (N more bytes not shown)" when anything was left out.
std::string quoteExcerpt(std::string_view text, Breaks breaks = Breaks::keep,
                         std::size_t limit = kQuoteLimit);

}  // namespace korq
