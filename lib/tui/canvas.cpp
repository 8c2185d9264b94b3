/*
 * Draws characters and text into a grid of cells and reads rows back as strings. text() escapes
 * its input with visible(), decodes it one code point at a time and stores characters through
 * put(). A wide character is a pair of cells, the right one marked tail, and put() keeps a pair
 * from being half overwritten. cell() and at() check no bounds, so callers must.
 */
#include "lib/tui/canvas.h"

#include <algorithm>

#include "util/unicode.h"
#include "util/utf8.h"
#include "util/visible.h"

namespace korq::tui {
// The size of cells_ is computed from the clamped members, so width_ and height_ must stay
// declared before it.
Canvas::Canvas(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

void Canvas::clear() { std::fill(cells_.begin(), cells_.end(), Cell{}); }

void Canvas::put(int x, int y, char32_t ch, Style style) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Cell& c = cell(x, y);
  // Overwriting half of a wide character blanks its other half.
  if (c.tail && x > 0) cell(x - 1, y) = Cell{U' ', 0, cell(x - 1, y).style, false};
  if (!c.tail && x + 1 < width_ && cell(x + 1, y).tail) cell(x + 1, y) = Cell{};
  c = Cell{ch, 0, style, false};
}

int Canvas::text(int x, int y, std::string_view utf8, Style style, int limit, bool ascii) {
  if (y < 0 || y >= height_) return x;
  limit = std::min(limit, width_);
  // Server text may hold anything: controls and stray bytes become visible escapes first.
  const std::string shown = visible(utf8);
  std::size_t i = 0;
  while (i < shown.size() && x < limit) {
    utf8::CodePoint cp = utf8::decodeAt(shown, i);
    i += cp.length;
    char32_t ch = cp.value;
    int w = unicode::displayWidth(ch);
    // A wide character shrinks to one '?' in one column; zero-width ones keep w at 0 and are
    // dropped below.
    if (ascii && w > 0 && ch > 0x7E) ch = U'?', w = 1;
    if (w == 0) {
      // A combining mark sits on the character before it (an ASCII screen drops it).
      if (!ascii && x > 0) {
        int at = x - 1;
        if (cell(at, y).tail && at > 0) --at;
        // The first mark wins; further marks on the same character are dropped.
        if (cell(at, y).mark == 0) cell(at, y).mark = ch;
      }
      continue;
    }
    // Stopping here, rather than skipping, keeps a later narrow character from filling the gap.
    if (x + w > limit) break;
    put(x, y, ch, style);
    if (w == 2) {
      // put() resets tail, and would blank the left half if the flag were already set, so the flag
      // comes last.
      put(x + 1, y, U' ', style);
      cell(x + 1, y).tail = true;
    }
    x += w;
  }
  return x;
}

int textColumns(std::string_view utf8, bool ascii) {
  const std::string shown = visible(utf8);
  int n = 0;
  std::size_t i = 0;
  while (i < shown.size()) {
    utf8::CodePoint cp = utf8::decodeAt(shown, i);
    i += cp.length;
    // Counts one column for the '?' that text() writes.
    if (int w = unicode::displayWidth(cp.value); ascii && w > 0)
      n += 1;
    else
      n += w;
  }
  return n;
}

std::string Canvas::rowText(int y) const {
  std::string s;
  for (int x = 0; x < width_; ++x) {
    const Cell& c = at(x, y);
    if (c.tail) continue;
    utf8::append(s, c.ch);
    if (c.mark) utf8::append(s, c.mark);
  }
  return s;
}

std::string Canvas::rowColors(int y) const {
  std::string s;
  for (int x = 0; x < width_; ++x) {
    // Tails count here, so a wide character gives two colour characters but only one in rowText().
    Color fg = at(x, y).style.fg;
    s += fg == kDefault ? '.' : static_cast<char>('0' + fg);
  }
  return s;
}

}  // namespace korq::tui
