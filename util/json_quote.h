#pragma once
#include <string>
#include <string_view>

namespace korq {

// Which characters a quoted JSON string escapes beyond what JSON itself requires.
enum class JsonEscapes {
  // \" \\ \n \r \t, every other character below U+0020 as \u00xx (lower-case hex).
  required,
  // As required, and also DEL and the C1 controls (U+0080 to U+009F) as \u00xx, so that no
  // text can drive a terminal that shows it; < > & as \u003c \u003e \u0026; U+2028 and
  // U+2029 as \u2028 and \u2029.
  display,
};

// Appends text as a quoted JSON string with the escapes chosen; each byte that is not part of
// valid UTF-8 becomes \ufffd. Everything else is written as it is.
void appendJsonQuoted(std::string& out, std::string_view text, JsonEscapes escapes);

}  // namespace korq
