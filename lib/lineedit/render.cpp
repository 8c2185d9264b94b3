#include "lib/lineedit/render.h"

#include <algorithm>

#include "lib/lineedit/terminal.h"
#include "lib/lineedit/utf8.h"

namespace korq::lineedit {
namespace {

// How one code point is drawn and how many columns that takes.
struct Glyph {
  std::string bytes;
  int width = 0;
};

Glyph glyphAt(std::string_view text, std::size_t offset, CodePoint cp) {
  char32_t v = cp.value;
  if (v < 0x20 || v == 0x7F) return {{'^', static_cast<char>(v ^ 0x40)}, 2};
  if (v >= 0x80 && v < 0xA0) return {"\xEF\xBF\xBD", 1};
  return {std::string(text.substr(offset, cp.length)), displayWidth(v)};
}

template <typename F>
void forEachGlyph(std::string_view text, F f) {
  for (std::size_t i = 0; i < text.size();) {
    CodePoint cp = decodeAt(text, i);
    f(i, glyphAt(text, i, cp));
    i += cp.length;
  }
}

std::string csi(int n, char final) { return std::string(seq::kCsi) + std::to_string(n) + final; }

std::string sgr(std::string_view params) {
  return std::string(seq::kCsi) + std::string(params) + "m";
}

// The text cut to at most `width` columns (an ellipsis marks a cut), padded with spaces.
std::string fit(std::string_view text, int width) {
  std::string out;
  int used = 0;
  bool cut = false;
  bool full = textColumns(text) > width;
  int room = full ? width - 1 : width;
  forEachGlyph(text, [&](std::size_t, const Glyph& g) {
    if (cut || used + g.width > room) {
      cut = true;
      return;
    }
    out += g.bytes;
    used += g.width;
  });
  if (full && width > 0) {
    out += "\xE2\x80\xA6";  // …
    ++used;
  }
  out.append(static_cast<std::size_t>(std::max(0, width - used)), ' ');
  return out;
}

// Menu cells: " text " in the text column, " description " in the description column (left
// out when no entry has one, or when the terminal is too narrow), and a one-column scroll bar
// when there are more entries than rows.
struct MenuLayout {
  int textWidth = 0;
  int descriptionWidth = 0;  // 0: no description column
  int bar = 0;
  int total() const { return textWidth + 2 + (descriptionWidth ? descriptionWidth + 2 : 0) + bar; }
};

MenuLayout layoutMenu(const Menu& menu, int columns) {
  MenuLayout l;
  // A text never takes more columns than it has bytes, so most entries of a long list are
  // passed over without measuring them.
  for (const Suggestion& s : menu.entries()) {
    if (static_cast<int>(s.text.size()) > l.textWidth) {
      l.textWidth = std::max(l.textWidth, textColumns(s.text));
    }
    if (static_cast<int>(s.description.size()) > l.descriptionWidth) {
      l.descriptionWidth = std::max(l.descriptionWidth, textColumns(s.description));
    }
  }
  l.textWidth = std::max(l.textWidth, 1);
  l.bar = menu.entries().size() > menu.visibleRows() ? 1 : 0;
  if (l.total() > columns && l.descriptionWidth) {
    l.descriptionWidth = std::max(0, l.descriptionWidth - (l.total() - columns));
    if (l.descriptionWidth < 4) l.descriptionWidth = 0;
  }
  if (l.total() > columns) l.textWidth = std::max(1, columns - 2 - l.bar);
  return l;
}

void drawMenuRow(std::string& out, const Menu& menu, const Style& style, const MenuLayout& l,
                 std::size_t row) {
  std::size_t index = menu.first() + row;
  const Suggestion& s = menu.entries()[index];
  bool selected = static_cast<int>(index) == menu.selected();
  out += sgr(selected ? style.selectedSgr : style.suggestionSgr);
  out += ' ' + fit(s.text, l.textWidth) + ' ';
  if (l.descriptionWidth) {
    out += sgr(selected ? style.selectedSgr : style.descriptionSgr);
    out += ' ' + fit(s.description, l.descriptionWidth) + ' ';
  }
  if (l.bar) {
    // Thumb size and place in proportion to the visible part of the list.
    std::size_t rows = menu.visibleRows(), n = menu.entries().size();
    std::size_t thumb = std::max<std::size_t>(1, rows * rows / n);
    std::size_t top = menu.first() * (rows - thumb) / (n - rows);
    bool onThumb = row >= top && row < top + thumb;
    out += sgr(onThumb ? style.scrollThumbSgr : style.scrollTrackSgr);
    out += ' ';
  }
  out += seq::kSgrReset;
}

}  // namespace

int textColumns(std::string_view text) {
  int width = 0;
  forEachGlyph(text, [&](std::size_t, const Glyph& g) { width += g.width; });
  return width;
}

Drawing render(const Scene& scene, const Style& style, int columns, Frame previous) {
  const int cols = std::max(columns, 2);
  std::string out;
  if (previous.cursorRow > 0) out += csi(previous.cursorRow, 'A');
  out += '\r';
  out += seq::kEraseDown;

  int row = 0, col = 0;
  auto place = [&](const Glyph& g) {
    if (col + g.width > cols && col > 0) {
      out += seq::kNewRow;
      ++row;
      col = 0;
    }
  };
  forEachGlyph(scene.prompt, [&](std::size_t, const Glyph& g) {
    place(g);
    out += g.bytes;
    col += g.width;
  });
  int cursorRow = -1, cursorCol = 0, anchorCol = -1;
  forEachGlyph(scene.text, [&](std::size_t offset, const Glyph& g) {
    place(g);
    if (offset == scene.cursor) cursorRow = row, cursorCol = col;
    if (offset == scene.menuAnchor) anchorCol = col;
    out += g.bytes;
    col += g.width;
  });
  if (col >= cols) {  // a full last row: the cursor belongs on the next one
    out += seq::kNewRow;
    ++row;
    col = 0;
  }
  if (cursorRow < 0) cursorRow = row, cursorCol = col;
  if (anchorCol < 0) anchorCol = col;

  if (scene.menu && scene.menu->isOpen()) {
    MenuLayout l = layoutMenu(*scene.menu, cols);
    int left = std::max(0, std::min(anchorCol, cols - l.total()));
    for (std::size_t r = 0; r < scene.menu->visibleRows(); ++r) {
      out += seq::kNewRow;
      ++row;
      if (left > 0) out += csi(left, 'C');
      drawMenuRow(out, *scene.menu, style, l, r);
    }
    col = -1;  // somewhere on the last menu row
  }

  if (row > cursorRow) out += csi(row - cursorRow, 'A');
  if (row > cursorRow || col != cursorCol) {
    out += '\r';
    if (cursorCol > 0) out += csi(cursorCol, 'C');
  }
  return {std::move(out), {row + 1, cursorRow}, cursorCol};
}

}  // namespace korq::lineedit
