#include "lib/lineedit/utf8.h"

#include <algorithm>
#include <iterator>

namespace korq::lineedit {
namespace {

struct Range {
  char32_t first, last;
};
#include "lib/lineedit/width_tables.inc"

template <std::size_t N>
bool inTable(const Range (&table)[N], char32_t cp) {
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(table) && cp <= std::prev(it)->last;
}

constexpr CodePoint kInvalid{0xFFFD, 1};

}  // namespace

CodePoint decodeAt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return {0, 0};
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  unsigned char b0 = byte(0);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len;
  char32_t cp, min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  if (offset + len > text.size()) return kInvalid;
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return {cp, len};
}

std::size_t previousCodePoint(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // Step back over up to three continuation bytes, then check the sequence really ends here;
  // if not, the last byte stands alone (it decodes as U+FFFD).
  for (std::size_t back = 1; back <= 4 && back <= offset; ++back) {
    std::size_t start = offset - back;
    auto b = static_cast<unsigned char>(text[start]);
    if ((b & 0xC0) != 0x80 || back == 4) {
      return start + decodeAt(text, start).length == offset ? start : offset - 1;
    }
  }
  return offset - 1;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t countCodePoints(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < end; i += decodeAt(text, i).length) ++n;
  return n;
}

bool isCombining(char32_t cp) { return cp >= 0x300 && inTable(kZeroWidth, cp); }

int displayWidth(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  if (cp < 0x300) return 1;
  if (inTable(kZeroWidth, cp)) return 0;
  return inTable(kDoubleWidth, cp) ? 2 : 1;
}

}  // namespace korq::lineedit
