/*
 * Finds code point boundaries and terminal column widths in text that may hold broken UTF-8. Both
 * text functions take sequence lengths from decodeAt, so stepping back agrees with decoding
 * forward. The width functions binary-search range tables, which must stay sorted and free of
 * overlaps.
 */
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
  // Only the last range starting at or before cp can hold it; begin means cp precedes the whole
  // table.
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(table) && cp <= std::prev(it)->last;
}

}  // namespace

std::size_t previousCodePoint(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // Step back over up to three continuation bytes, then check the sequence really ends here;
  // if not, the last byte stands alone (it decodes as U+FFFD).
  for (std::size_t back = 1; back <= 4 && back <= offset; ++back) {
    std::size_t start = offset - back;
    auto b = static_cast<unsigned char>(text[start]);
    if ((b & 0xC0) != 0x80 || back == 4) {
      // With "z\xE6\x88" and offset 3, the lead byte at 1 decodes to length 1, ending at 2 rather
      // than 3, so the result is 2.
      return start + decodeAt(text, start).length == offset ? start : offset - 1;
    }
  }
  return offset - 1;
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
