#include "lib/lineedit/render.h"

#include <algorithm>

#include "lib/lineedit/escapes.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace korq::lineedit {
namespace {

// How one code point is drawn and how many columns that takes.
struct Glyph {
  std::string bytes;
  int width = 0;
  bool caret = false;  // caret notation: two characters, which a terminal may put on two rows

  // The cells as Frame::cells records them.
  std::string cells() const {
    if (caret) return "\1\1";
    return width > 0 ? std::string(1, static_cast<char>(width)) : std::string();
  }
};

Glyph glyphAt(std::string_view text, std::size_t offset, utf8::CodePoint cp) {
  char32_t v = cp.value;
  if (v < 0x20 || v == 0x7F) return {{'^', static_cast<char>(v ^ 0x40)}, 2, true};
  if (v >= 0x80 && v < 0xA0) return {"\xEF\xBF\xBD", 1};
  return {std::string(text.substr(offset, cp.length)), unicode::displayWidth(v)};
}

template <typename F>
void forEachGlyph(std::string_view text, F f) {
  for (std::size_t i = 0; i < text.size();) {
    utf8::CodePoint cp = utf8::decodeAt(text, i);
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

MenuLayout layoutMenu(const Menu& menu, int columns, std::size_t shown) {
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
  l.bar = menu.entries().size() > shown ? 1 : 0;
  if (l.total() > columns && l.descriptionWidth) {
    l.descriptionWidth = std::max(0, l.descriptionWidth - (l.total() - columns));
    if (l.descriptionWidth < 4) l.descriptionWidth = 0;
  }
  if (l.total() > columns) l.textWidth = std::max(1, columns - 2 - l.bar);
  return l;
}

// The entries on screen: `shown` of them from `first`.
struct MenuWindow {
  std::size_t first = 0;
  std::size_t shown = 0;
};

// The menu's own window, narrowed to `shown` rows that still hold the selection.
MenuWindow menuWindow(const Menu& menu, std::size_t shown) {
  std::size_t first = menu.first();
  if (menu.selected() != Menu::kNone) {
    auto selected = static_cast<std::size_t>(menu.selected());
    if (selected >= first + shown) first = selected + 1 - shown;
  }
  first = std::min(first, menu.entries().size() - shown);
  return {first, shown};
}

void drawMenuRow(std::string& out, const Menu& menu, const Style& style, const MenuLayout& l,
                 const MenuWindow& w, std::size_t row) {
  std::size_t index = w.first + row;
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
    std::size_t rows = w.shown, n = menu.entries().size();
    std::size_t thumb = std::max<std::size_t>(1, rows * rows / n);
    std::size_t top = w.first * (rows - thumb) / (n - rows);
    bool onThumb = row >= top && row < top + thumb;
    out += sgr(onThumb ? style.scrollThumbSgr : style.scrollTrackSgr);
    out += ' ';
  }
  out += seq::kSgrReset;
}

// One row of the prompt and line: its bytes, its width, and its cells for Frame::cells.
struct Row {
  std::string bytes;
  std::string cells;
  int width = 0;
};

struct LineLayout {
  std::vector<Row> rows;
  int cursorRow = -1;
  int cursorColumn = 0;
  std::size_t cursorGlyph = 0;
  int anchorColumn = -1;
};

LineLayout layoutLine(const Scene& scene, const Decoration& decoration, const Style& style,
                      int cols) {
  LineLayout l;
  l.rows.emplace_back();
  std::string_view on;  // the SGR of the last row as it stands
  auto colour = [&](std::string_view sgrParams) {
    if (sgrParams == on) return;
    if (!on.empty()) l.rows.back().bytes += seq::kSgrReset;
    if (!sgrParams.empty()) l.rows.back().bytes += sgr(sgrParams);
    on = sgrParams;
  };
  auto newRow = [&] {
    colour({});
    l.rows.emplace_back();
  };
  auto place = [&](const Glyph& g) {  // on a new row when it does not fit on this one
    if (l.rows.back().width + g.width > cols && l.rows.back().width > 0) newRow();
  };
  auto append = [&](const Glyph& g, std::string_view sgrParams) {
    colour(sgrParams);
    Row& r = l.rows.back();
    r.bytes += g.bytes;
    r.width += g.width;
    r.cells += g.cells();
  };
  auto markCursor = [&] {
    l.cursorRow = static_cast<int>(l.rows.size()) - 1;
    l.cursorColumn = l.rows.back().width;
    l.cursorGlyph = l.rows.back().cells.size();
  };
  // Lays out text, each glyph in the SGR sgrAt gives its offset.
  auto lay = [&](std::string_view text, bool withCursor, auto sgrAt) {
    for (std::size_t i = 0; i < text.size();) {
      utf8::CodePoint cp = utf8::decodeAt(text, i);
      Glyph g = cp.value == '\n' ? Glyph() : glyphAt(text, i, cp);
      place(g);
      if (withCursor && i == scene.cursor) markCursor();
      if (withCursor && i == scene.menuAnchor) l.anchorColumn = l.rows.back().width;
      if (cp.value == '\n') {
        newRow();
      } else {
        append(g, sgrAt(i));
      }
      i += cp.length;
    }
  };
  forEachGlyph(scene.prompt, [&](std::size_t, const Glyph& g) { place(g), append(g, {}); });
  std::size_t run = 0;  // the first highlighted run that does not end before the offset
  lay(scene.text, true, [&](std::size_t i) -> std::string_view {
    const auto& runs = decoration.highlights;
    while (run < runs.size() && runs[run].end <= i) ++run;
    if (run < runs.size() && runs[run].begin <= i) return runs[run].sgr;
    return {};
  });
  if (l.rows.back().width >= cols) newRow();  // a full last row: the cursor goes on
  if (l.cursorRow < 0) markCursor();
  if (l.anchorColumn < 0) l.anchorColumn = l.rows.back().width;
  if (!decoration.ghost.empty()) {
    lay(decoration.ghost, false, [&](std::size_t) -> std::string_view { return style.ghostSgr; });
    if (l.rows.back().width >= cols) newRow();
  }
  colour({});
  return l;
}

// How many rows a row of these cells takes on a terminal `cols` wide.
int rowsOf(std::string_view cells, int cols) {
  int rows = 1, col = 0;
  for (char c : cells) {
    if (col + c > cols && col > 0) ++rows, col = 0;
    col += c;
  }
  return rows;
}

}  // namespace

int textColumns(std::string_view text) {
  int width = 0;
  forEachGlyph(text, [&](std::size_t, const Glyph& g) { width += g.width; });
  return width;
}

int rowsAboveCursor(const Frame& previous, int columns) {
  if (previous.cells.empty()) return previous.cursorRow;
  const int cols = std::max(columns, 2);
  int rows = 0;
  for (std::size_t r = 0; r + 1 < previous.cells.size(); ++r)
    rows += rowsOf(previous.cells[r], cols);
  // On the cursor's row: the rows of the glyphs before the cursor, and one more when the glyph
  // under the cursor moves on to the next row.
  std::string_view last = previous.cells.back();
  return rows + rowsOf(last.substr(0, std::min(last.size(), previous.cursorGlyph + 1)), cols) - 1;
}

Drawing render(const Scene& scene, const Style& style, Size size, const Frame& previous,
               const Decoration& decoration) {
  const int cols = std::max(size.columns, 2);
  const int height = std::max(size.rows, 1);
  LineLayout line = layoutLine(scene, decoration, style, cols);
  const int lineRows = static_cast<int>(line.rows.size());

  // The menu takes the rows the line leaves, and at least half the screen when it is short.
  const bool menuOpen = scene.menu && scene.menu->isOpen();
  const int menuWanted = menuOpen ? static_cast<int>(scene.menu->visibleRows()) : 0;
  const int menuRows = std::clamp(std::max(height - lineRows, height / 2), 0, menuWanted);
  const int shownRows = std::min(lineRows, height - menuRows);
  int top = std::max(std::min(previous.top, line.cursorRow), line.cursorRow - shownRows + 1);
  top = std::max(0, std::min(top, lineRows - shownRows));

  std::string out;
  int up = previous.rows == 0                                  ? 0
           : previous.columns != 0 && previous.columns != cols ? rowsAboveCursor(previous, cols)
                                                               : previous.cursorRow;
  if (up > 0) out += csi(up, 'A');
  out += '\r';
  out += seq::kEraseDown;

  for (int r = top; r < top + shownRows; ++r) {
    if (r > top) out += seq::kNewRow;
    out += line.rows[static_cast<std::size_t>(r)].bytes;
  }
  int row = shownRows - 1;
  int col = line.rows[static_cast<std::size_t>(top + shownRows - 1)].width;

  if (menuRows > 0) {
    const Menu& menu = *scene.menu;
    MenuWindow w = menuWindow(menu, static_cast<std::size_t>(menuRows));
    MenuLayout l = layoutMenu(menu, cols, w.shown);
    int left = std::max(0, std::min(line.anchorColumn, cols - l.total()));
    for (std::size_t r = 0; r < w.shown; ++r) {
      out += seq::kNewRow;
      ++row;
      if (left > 0) out += csi(left, 'C');
      drawMenuRow(out, menu, style, l, w, r);
    }
    col = -1;  // somewhere on the last menu row
  }

  const int cursorRow = line.cursorRow - top;
  const int cursorCol = std::min(line.cursorColumn, cols - 1);
  if (row > cursorRow) out += csi(row - cursorRow, 'A');
  if (row > cursorRow || col != cursorCol) {
    out += '\r';
    if (cursorCol > 0) out += csi(cursorCol, 'C');
  }

  Frame frame;
  frame.rows = row + 1;
  frame.cursorRow = cursorRow;
  frame.columns = cols;
  frame.top = top;
  for (int r = top; r <= line.cursorRow; ++r) {
    frame.cells.push_back(line.rows[static_cast<std::size_t>(r)].cells);
  }
  frame.cursorGlyph = line.cursorGlyph;
  return {std::move(out), std::move(frame), cursorCol};
}

}  // namespace korq::lineedit
