#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "present/cells.h"
#include "present/printer.h"
#include "present/view.h"
#include "util/unicode.h"
#include "util/visible.h"

namespace korq {
namespace {

using json::Cell;
using json::Kind;

// The characters a table is drawn with.
struct Lines {
  std::string_view across, down;
  std::string_view top[3], middle[3], bottom[3];  // left end, between columns, right end
  std::string_view cut;                            // ends a cell that was cut
  std::size_t cutWidth;
};
constexpr Lines kBoxLines{"─", "│", {"┌", "┬", "┐"}, {"├", "┼", "┤"}, {"└", "┴", "┘"}, "…", 1};
constexpr Lines kAsciiLines{"-", "|", {"+", "+", "+"}, {"+", "+", "+"}, {"+", "+", "+"}, "...", 3};

// One cell, a column's name or a value, as the table shows it: at most kMaxCellWidth columns.
struct Shown {
  std::string text;
  std::size_t width = 0;

  // Cuts the text to the widest limit, ending it in the cut mark.
  void fit(const Lines& lines) {
    width = unicode::textWidth(text);
    if (width <= kMaxCellWidth) return;
    text.resize(unicode::prefixForWidth(text, kMaxCellWidth - lines.cutWidth));
    text += lines.cut;
    width = unicode::textWidth(text);
  }
};

// Spaces to pad cells with, appended as one piece (no cell is wider).
constexpr std::string_view kSpaces = "                                        ";
static_assert(kSpaces.size() == kMaxCellWidth);

inline void pad(std::string& out, std::size_t n) { out.append(kSpaces.data(), n); }

inline void appendPadded(std::string& out, std::string_view text, std::size_t textWidth,
                         std::size_t width, bool right) {
  if (right) pad(out, width - textWidth);
  out += text;
  if (!right) pad(out, width - textWidth);
}

// The text of a cell that is shown as received, a column a byte, within the widest cell: a
// number (its text is ASCII), or a text of printable ASCII, outside the time column; nullopt
// when the cell has to be formatted.
std::optional<std::string_view> asReceived(Cell c, Kind kind, CellColumn column) {
  if (column == CellColumn::time || (kind != Kind::number && kind != Kind::string)) return {};
  const std::string_view text = c.text();
  if (text.size() > kMaxCellWidth) return {};
  if (kind == Kind::string) {
    for (char ch : text) {
      if (static_cast<unsigned char>(ch - 0x20) >= 0x5F) return {};
    }
  }
  return text;
}

// A rule across the table: left end, a run per column (its width and the spaces around it),
// the marks between, right end.
void appendRule(std::string& out, const Lines& lines, const std::string_view (&ends)[3],
                const std::vector<std::size_t>& widths) {
  out += ends[0];
  for (std::size_t k = 0; k < widths.size(); ++k) {
    if (k) out += ends[1];
    for (std::size_t i = 0; i < widths[k] + 2; ++i) out += lines.across;
  }
  out += ends[2];
  out += '\n';
}

// The title of a series: its name (or "<unknown>"), then key=value for each tag, a repeated
// key in its first place with its last value.
void appendTitle(std::string& out, const SeriesRow& s) {
  if (s.name.empty())
    out += "<unknown>";
  else
    appendVisible(out, s.name);
  std::vector<std::string_view> keys, values;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const auto& m : s.tags.members()) {
    auto [at, fresh] = index.emplace(m.name, keys.size());
    if (fresh) {
      keys.push_back(m.name);
      values.push_back(m.value.text());
    } else {
      values[at->second] = m.value.text();
    }
  }
  for (std::size_t t = 0; t < keys.size(); ++t) {
    out += ' ';
    appendVisible(out, keys[t]);
    out += '=';
    appendVisible(out, values[t]);
  }
  out += '\n';
}

// Calls f(k, cell) for the first n cells of a row, a missing cell of a short row as the
// absent cell (which reads as null).
template <class F>
void forEachCell(Cell row, std::size_t n, F&& f) {
  std::size_t k = 0;
  for (Cell c : row.elements()) {
    if (k == n) return;
    f(k++, c);
  }
  for (; k < n; ++k) f(k, Cell());
}

// A series as its title and a table; returns its number of rows. The widths come from a
// first pass over every cell, so the whole series shares one layout; nothing but the widths
// is kept between the passes.
long long tableSeries(Printer& p, CellFormatter& format, const Lines& lines, const SeriesRow& s) {
  std::string& b = p.buf();
  appendTitle(b, s);
  for (const auto& m : s.tags.members()) p.learn(m.name, Printer::kTagKey);

  std::vector<Shown> names;
  std::vector<CellColumn> kinds;
  const std::string columnDesc = Printer::learnedAs("column", s.name);
  const std::string valueDesc = Printer::learnedAs("value", s.name);
  for (Cell c : s.columns.elements()) {
    p.learn(c.text(), columnDesc);
    names.push_back({visible(c.text())});
    names.back().fit(lines);
    kinds.push_back(c.text() == "time" ? CellColumn::time : CellColumn::plain);
  }
  const std::size_t n = names.size();
  long long rows = 0;
  if (n == 0) {
    for ([[maybe_unused]] Cell row : s.values.elements()) ++rows;
    return rows;
  }

  // Widths, and which columns hold numbers only (their names are right-aligned too).
  std::vector<std::size_t> widths(n);
  std::vector<char> numbers(n, 0), others(n, 0);
  for (std::size_t k = 0; k < n; ++k) widths[k] = names[k].width;
  Shown cell;
  CellFault ignored;  // reported when the cell is printed
  for (Cell row : s.values.elements()) {
    if (p.stopped()) return rows;
    forEachCell(row, n, [&](std::size_t k, Cell c) {
      const Kind kind = c.kind();  // null for a missing cell
      if (kind != Kind::null) (kind == Kind::number ? numbers : others)[k] = 1;
      if (auto text = asReceived(c, kind, kinds[k])) {
        widths[k] = std::max(widths[k], text->size());
        return;
      }
      if (kinds[k] == CellColumn::time) {
        if (auto columns = format.timeColumns(c)) {
          widths[k] = std::max(widths[k], std::min(*columns, kMaxCellWidth));
          return;
        }
      }
      cell.text.clear();
      format.format(cell.text, c, kinds[k], ignored);
      cell.fit(lines);
      widths[k] = std::max(widths[k], cell.width);
    });
  }
  std::vector<char> rightName(n);
  for (std::size_t k = 0; k < n; ++k)
    rightName[k] = numbers[k] && !others[k] && kinds[k] != CellColumn::time;

  appendRule(b, lines, lines.top, widths);
  for (std::size_t k = 0; k < n; ++k) {
    b += lines.down;
    b += ' ';
    appendPadded(b, names[k].text, names[k].width, widths[k], rightName[k]);
    b += ' ';
  }
  b += lines.down;
  b += '\n';
  appendRule(b, lines, lines.middle, widths);

  CellFault fault;
  for (Cell row : s.values.elements()) {
    if (p.stopped()) break;
    ++rows;
    std::string& out = p.buf();
    std::size_t start = out.size();
    forEachCell(row, n, [&](std::size_t k, Cell c) {
      const Kind kind = c.kind();
      if (n == 1 && kind == Kind::string) p.learn(c.text(), valueDesc);
      const bool right = kind == Kind::number && kinds[k] != CellColumn::time;
      out += lines.down;
      out += ' ';
      if (auto text = asReceived(c, kind, kinds[k])) {
        appendPadded(out, *text, text->size(), widths[k], right);
      } else if (kinds[k] == CellColumn::time && kind == Kind::number &&
                 [&] {
                   const std::size_t at = out.size();
                   auto columns = format.appendTime(out, c);
                   if (columns && *columns <= widths[k]) {
                     pad(out, widths[k] - *columns);
                     return true;
                   }
                   out.resize(at);
                   return false;
                 }()) {
        // a time stamp, written in place
      } else {
        cell.text.clear();
        format.format(cell.text, c, kinds[k], fault);
        if (!fault.message.empty()) start = p.logAt(start, fault);
        cell.fit(lines);
        appendPadded(out, cell.text, cell.width, widths[k], right);
      }
      out += ' ';
    });
    out += lines.down;
    out += '\n';
    p.maybeFlush();
  }
  appendRule(p.buf(), lines, lines.bottom, widths);
  return rows;
}

}  // namespace

long long tableShow(ViewContext& ctx, const QueryResult& result) {
  if (!result.series || result.series->empty()) {
    ctx.sink.outputColor("%s\n", ansi::kRed, "no data");
    return 0;
  }
  Printer p(ctx);
  CellFormatter format(ctx.settings.disableNil, CellStyle::table);
  const Lines& lines = ctx.settings.boxLines ? kBoxLines : kAsciiLines;
  long long rows = 0;
  bool first = true;
  for (const SeriesRow& s : *result.series) {
    if (p.stopped()) break;
    if (!first) p.buf() += '\n';
    first = false;
    rows += tableSeries(p, format, lines, s);
  }
  return rows;
}

}  // namespace korq
