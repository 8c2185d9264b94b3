/*
 * Draws boxes, sparklines and lists into a Canvas, works out where widgets go on a grid, and picks
 * the status items that fit a line. The group and the list first call drawBox and then fill the
 * inner rectangle it returns, the group handing each band on to drawSparkline. Text is measured in
 * columns, not bytes, and the ascii flag of the glyph set goes to both measuring and drawing so
 * that the two agree. Nothing is kept between calls except the two constant glyph sets.
 */
#include "lib/tui/widgets.h"

#include <algorithm>
#include <cmath>

#include "util/utf8.h"

namespace korq::tui {

// The set is built on the first call and lives until the program ends, so callers may keep the
// reference.
const Glyphs& unicodeGlyphs() {
  static const Glyphs g{
      {U'▁', U'▂', U'▃', U'▄', U'▅', U'▆', U'▇', U'█'}, U'─', U'│', U'┌', U'┐', U'└', U'┘', false};
  return g;
}

const Glyphs& asciiGlyphs() {
  static const Glyphs g{
      {U'_', U'.', U',', U'-', U'=', U'+', U'*', U'#'}, U'-', U'|', U'+', U'+', U'+', U'+', true};
  return g;
}

// right and bottom are the last cells inside r, and the checks against r.x and r.y keep a box one
// cell wide or high from drawing the same edge twice. The title goes on after the line and
// overwrites part of it: in a box 8 wide it may use columns 2 to 5.
Rect drawBox(Canvas& c, Rect r, const std::string& title, Style border, Style titleStyle,
             const Glyphs& g) {
  if (r.empty()) return {};
  const int right = r.right() - 1, bottom = r.bottom() - 1;
  for (int x = r.x + 1; x < right; ++x) {
    c.put(x, r.y, g.horizontal, border);
    if (bottom > r.y) c.put(x, bottom, g.horizontal, border);
  }
  for (int y = r.y + 1; y < bottom; ++y) {
    c.put(r.x, y, g.vertical, border);
    if (right > r.x) c.put(right, y, g.vertical, border);
  }
  c.put(r.x, r.y, g.topLeft, border);
  if (right > r.x) c.put(right, r.y, g.topRight, border);
  if (bottom > r.y) {
    c.put(r.x, bottom, g.bottomLeft, border);
    if (right > r.x) c.put(right, bottom, g.bottomRight, border);
  }
  // The title starts after the corner and one line cell, and stops before the last ones.
  if (!title.empty()) c.text(r.x + 2, r.y, title, titleStyle, right - 1, g.ascii);
  // Clamped at zero, so a box of one or two cells a side has an empty inside instead of a negative
  // size.
  return {r.x + 1, r.y + 1, std::max(0, r.w - 2), std::max(0, r.h - 2)};
}

void drawSparkline(Canvas& c, Rect r, const Sparkline& s, const Glyphs& g) {
  if (r.empty()) return;
  const int after = c.text(r.x, r.y, s.title, s.titleStyle, r.right(), g.ascii);
  if (!s.notes.empty() && after < r.right()) {
    std::string line;
    int used = after - r.x, n = 0;
    for (const std::string& note : s.notes) {
      // The separator is counted with the note: two spaces before the first, one before the
      // others. The loop stops at the first note that does not fit, so a shorter one further on
      // never takes its place.
      const int w = textColumns(note, g.ascii) + (n == 0 ? 2 : 1);
      if (used + w > r.w) break;
      line += n == 0 ? "  " : " ";
      line += note;
      used += w;
      ++n;
    }
    c.text(after, r.y, line, s.titleStyle, r.right(), g.ascii);
  }
  const int rows = r.h - 1;
  if (rows <= 0 || s.values.empty()) return;
  // The scale takes in every value held, even those past the last column. Starting from 0 ignores
  // negative values, and the check below also keeps the division by top valid.
  double top = 0;
  for (double v : s.values) top = std::max(top, v);
  if (!(top > 0)) return;  // nothing above zero: no bars
  const int n = std::min<int>(r.w, static_cast<int>(s.values.size()));
  const double eighthsPerUnit = rows * 8.0 / top;
  for (int i = 0; i < n; ++i) {
    const double v = s.values[static_cast<std::size_t>(i)];
    // Written as a negation so that a NaN is skipped as well; the column stays blank but still
    // takes its place.
    if (!(v > 0)) continue;
    // A value above zero always shows at least the lowest bar.
    long eighths = std::lround(v * eighthsPerUnit);
    // With a top of 16 over two rows, 0.1 rounds to 0 eighths and is raised to 1.
    eighths = std::clamp(eighths, 1L, static_cast<long>(rows) * 8);
    const int x = r.x + i;
    int y = r.bottom() - 1;
    // Full cells go up from the bottom row, then one partial cell tops the bar: 12 eighths are one
    // full cell and bars[3].
    for (; eighths >= 8; eighths -= 8) c.put(x, y--, g.bars[7], s.lineStyle);
    if (eighths > 0) c.put(x, y, g.bars[eighths - 1], s.lineStyle);
  }
}

void drawSparklineGroup(Canvas& c, Rect r, const SparklineGroup& group, const Glyphs& g) {
  Rect inner = drawBox(c, r, group.title, group.borderStyle, group.titleStyle, g);
  const int n = static_cast<int>(group.lines.size());
  if (inner.empty() || n == 0) return;
  const int band = std::max(1, inner.h / n);
  int y = inner.y;
  for (int i = 0; i < n && y < inner.bottom(); ++i) {
    // A band also counts as last when the next would start below the box. With three sparklines in
    // two rows, the second ends the loop and the third is not drawn.
    const bool last = i == n - 1 || y + band >= inner.bottom();
    const int h = last ? inner.bottom() - y : band;
    drawSparkline(c, {inner.x, y, inner.w, h}, *group.lines[static_cast<std::size_t>(i)], g);
    y += h;
  }
}

namespace {

// Splits UTF-8 text into pieces of at most width columns, never inside a character.
std::vector<std::string_view> wrapped(std::string_view text, int width, bool ascii) {
  // The pieces are views into text and hold only while it lives. Empty text still gives one empty
  // piece, so an empty row keeps its line.
  std::vector<std::string_view> pieces;
  std::size_t start = 0, i = 0;
  int used = 0;
  while (i < text.size()) {
    const std::size_t len = utf8::nextStart(text, i + 1) - i;
    const int w = textColumns(text.substr(i, len), ascii);
    // Without the check on used, a character wider than the whole width would push an empty piece
    // before itself.
    if (used + w > width && used > 0) {
      pieces.push_back(text.substr(start, i - start));
      start = i;
      used = 0;
    }
    used += w;
    i += len;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

void drawList(Canvas& c, Rect r, const ListBox& list, const Glyphs& g) {
  Rect inner = drawBox(c, r, list.title, list.borderStyle, list.titleStyle, g);
  if (inner.empty()) return;
  int y = inner.y;
  // Moves y on by each line drawn. One wrapped row can run past the bottom, so that branch checks
  // for itself; the loops below check only between rows.
  auto row = [&](const std::string& text, Style style) {
    if (!list.wrap) {
      c.text(inner.x, y++, text, style, inner.right(), g.ascii);
      return;
    }
    for (std::string_view piece : wrapped(text, inner.w, g.ascii)) {
      if (y >= inner.bottom()) break;
      c.text(inner.x, y++, piece, style, inner.right(), g.ascii);
    }
  };
  for (std::size_t k = 0; k < list.header.size() && y < inner.bottom(); ++k)
    row(list.header[k], list.headerStyle);
  // selected counts from the first of these rows, not from the header; a number outside them
  // highlights nothing.
  for (std::size_t k = 0; k < list.rows.size() && y < inner.bottom(); ++k)
    row(list.rows[k], static_cast<int>(k) == list.selected ? list.selectedStyle : list.textStyle);
}

namespace {

// x and y are the parent's cursor, moved on by the size this item really got. In a parent 81 wide,
// a column of ratio 0.5 gets 40 cells, and a row item after it is cut from 81 to the 41 that
// remain.
void place(const Grid::Item& item, Rect parent, int& x, int& y, bool sideBySide,
           std::vector<Grid::Placed>& out) {
  Rect r{x, y, 0, 0};
  if (item.kind == Grid::Item::Kind::column) {
    r.w = static_cast<int>(item.ratio * parent.w);
    r.h = parent.h;
  } else {
    r.w = parent.w;
    r.h = static_cast<int>(item.ratio * parent.h);
  }
  // An item never reaches past its parent.
  r.w = std::max(0, std::min(r.w, parent.right() - r.x));
  r.h = std::max(0, std::min(r.h, parent.bottom() - r.y));
  if (item.widget >= 0) {
    out.push_back({item.widget, r});
  } else {
    // A row lays its children out side by side, a column stacks them.
    const bool across = item.kind == Grid::Item::Kind::row;
    int cx = r.x, cy = r.y;
    for (const Grid::Item& child : item.children) place(child, r, cx, cy, across, out);
  }
  if (sideBySide)
    x += r.w;
  else
    y += r.h;
}

}  // namespace

std::vector<Grid::Placed> Grid::layout(Rect r) const {
  std::vector<Placed> out;
  int x = r.x, y = r.y;
  // Top-level items are stacked, whatever their kind.
  for (const Item& item : items_) place(item, r, x, y, false, out);
  return out;
}

std::string fitStatus(const std::vector<StatusItem>& items, std::string_view sep, int width,
                      bool ascii) {
  auto join = [&](std::size_t n, bool shortForms) {
    std::string line;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) line += sep;
      const StatusItem& item = items[i];
      line += shortForms && !item.shortText.empty() ? item.shortText : item.text;
    }
    return line;
  };
  std::string line = join(items.size(), false);
  if (textColumns(line, ascii) <= width) return line;
  // The first pass still holds all items, now in short form; each further pass drops one from the
  // right. Stopping at n == 1 keeps the first item even when it is too wide.
  for (std::size_t n = items.size(); n > 0; --n) {
    line = join(n, true);
    if (n == 1 || textColumns(line, ascii) <= width) break;
  }
  return line;
}

}  // namespace korq::tui
