/*
 * Copies text into a string while turning control bytes and malformed UTF-8 into backslash
 * escapes. plainPrefix measures each run that can be copied whole, and appendVisible deals with
 * the single character that stopped it before scanning again. The other two public functions go
 * through appendVisible, so the escaping rules live in one place.
 */
#include "util/visible.h"

#include <cstdint>
#include <cstring>

#include "util/utf8.h"

namespace korq {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Whether any of the eight bytes in w is below 0x20 or at least 0x7f.
inline bool anySpecial(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  // A byte under 0x20 wraps and sets its top bit: 0x1b - 0x20 gives 0xfb. ~w drops bytes that had
  // the bit already. A borrow can only start at a byte that is really below 0x20, so the yes or no
  // stays exact.
  const std::uint64_t below = (w - ones * 0x20) & ~w & highs;
  const std::uint64_t above = ((w + ones) | w) & highs;  // a carry only follows a 0xff byte
  return (below | above) != 0;
}

inline bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x7f; }

// Length of the leading run of printable ASCII.
std::size_t plainPrefix(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    // The word only tells that some byte stops the run; the byte loop below finds which one, and
    // also covers a tail shorter than eight bytes.
    if (anySpecial(w)) break;
  }
  while (i < n && plainByte(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

void appendHexByte(std::string& out, char prefix, unsigned v, int digits) {
  out += '\\';
  out += prefix;
  if (digits == 4) out += "00";
  out += kHex[(v >> 4) & 0xF];
  out += kHex[v & 0xF];
}

void appendControl(std::string& out, unsigned char c) {
  static constexpr char kNamed[] = {'a', 'b', 't', 'n', 'v', 'f', 'r'};  // 0x07 to 0x0d
  if (c >= 0x07 && c <= 0x0d) {
    out += '\\';
    out += kNamed[c - 0x07];
    return;
  }
  appendHexByte(out, 'x', c, 2);
}

}  // namespace

void appendVisible(std::string& out, std::string_view text, Breaks breaks) {
  std::size_t i = plainPrefix(text);
  if (i == text.size()) {
    out.append(text);
    return;
  }
  out.append(text.data(), i);
  while (i < text.size()) {
    const std::size_t run = plainPrefix(text.substr(i));
    out.append(text.data() + i, run);
    i += run;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (breaks == Breaks::keep && (c == '\n' || c == '\t'))
        out += static_cast<char>(c);
      else
        appendControl(out, c);
      ++i;
      continue;
    }
    const utf8::CodePoint cp = utf8::decodeAt(text, i);
    if (cp.invalid()) {
      appendHexByte(out, 'x', c, 2);
    } else if (cp.value < 0xA0) {
      appendHexByte(out, 'u', static_cast<unsigned>(cp.value), 4);
    } else {
      out.append(text.data() + i, cp.length);
    }
    // An invalid byte must come with length 1, since only c was written for it: a longer length
    // would drop bytes.
    i += cp.length;
  }
}

std::string visible(std::string_view text, Breaks breaks) {
  std::string out;
  appendVisible(out, text, breaks);
  return out;
}

std::string quoteExcerpt(std::string_view text, Breaks breaks, std::size_t limit) {
  if (text.size() <= limit) return visible(text, breaks);
  const std::size_t cut = utf8::startAtOrBefore(text, limit);
  std::string out = visible(text.substr(0, cut), breaks);
  out += "... (";
  // Counted from cut, not from limit: nine bytes with the cut moved back from 2 to 1 leave 8.
  out += std::to_string(text.size() - cut);
  out += " more bytes not shown)";
  return out;
}

}  // namespace korq
