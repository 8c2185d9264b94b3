/*
 * Builds a JSON string literal by copying runs of unchanged bytes in one append and stopping only
 * where a byte needs a decision. Two tables computed at compile time, one per escape set, tell
 * where a run ends. The loop then handles one ASCII byte or one UTF-8 sequence and resumes
 * scanning. Bytes from 0x80 up are plain in neither table, so each sequence is validated before it
 * is copied.
 */
#include "util/json_quote.h"

#include <array>

#include "util/utf8.h"

namespace korq {
namespace {

// Bytes written as they are, for each set of escapes.
constexpr std::array<bool, 256> plainBytes(JsonEscapes escapes) {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) t[c] = true;
  t['"'] = t['\\'] = false;
  if (escapes == JsonEscapes::display) {
    t['<'] = t['>'] = t['&'] = false;
  } else {
    // JSON allows DEL unescaped, so only the display table stops at it.
    t[0x7F] = true;
  }
  return t;
}
constexpr std::array<bool, 256> kPlainRequired = plainBytes(JsonEscapes::required);
constexpr std::array<bool, 256> kPlainDisplay = plainBytes(JsonEscapes::display);

constexpr char kHex[] = "0123456789abcdef";

void appendHexEscape(std::string& out, unsigned char c) {
  const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out.append(esc, sizeof esc);
}

}  // namespace

void appendJsonQuoted(std::string& out, std::string_view text, JsonEscapes escapes) {
  const bool display = escapes == JsonEscapes::display;
  const std::array<bool, 256>& plain = display ? kPlainDisplay : kPlainRequired;
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  auto end = s + text.size();
  out.push_back('"');
  while (s < end) {
    const unsigned char* run = s;
    while (s < end && plain[*s]) ++s;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(s - run));
    if (s == end) break;
    const unsigned char c = *s;
    if (c < 0x80) {
      switch (c) {
        case '"':
          out.append("\\\"");
          break;
        case '\\':
          out.append("\\\\");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        default:
          appendHexEscape(out, c);
      }
      ++s;
      continue;
    }
    const std::size_t n = utf8::validLength(s, end);
    if (n == 0) {
      // Moving on by one byte lets the next one be judged afresh: a truncated E2 82 gives two
      // replacements.
      out.append("\\ufffd");
      ++s;
    } else if (display && n == 2 && c == 0xC2 && s[1] < 0xA0) {
      // A C1 control, which some terminals take as the start of an escape sequence.
      appendHexEscape(out, s[1]);
      s += 2;
    } else if (display && n == 3 && c == 0xE2 && s[1] == 0x80 && (s[2] == 0xA8 || s[2] == 0xA9)) {
      out.append(s[2] == 0xA8 ? "\\u2028" : "\\u2029");
      s += 3;
    } else {
      out.append(reinterpret_cast<const char*>(s), n);
      s += n;
    }
  }
  out.push_back('"');
}

}  // namespace korq
