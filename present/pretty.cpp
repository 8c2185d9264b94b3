#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

#include "present/cells.h"
#include "present/numtext.h"
#include "present/printer.h"
#include "present/view.h"
#include "util/utf8.h"
#include "util/visible.h"

namespace korq {
namespace {

using json::Cell;
using json::Kind;

// The right-aligned name field of width w (in characters) and the name.
void padTo(std::string& out, std::string_view n, std::size_t w) {
  std::size_t runes = utf8::countStarts(n);
  if (runes < w) out.append(w - runes, ' ');
  out += n;
}

long long oneColumn(Printer& p, const SeriesRow& s) {
  long long rows = 0;
  const std::string valueDesc = Printer::learnedAs("value", s.name);
  std::string& b = p.buf();
  if (s.name.empty()) {
    b += "<unknown>\n";
  } else {
    appendVisible(b, s.name);
    b += '\n';
  }
  b += "-------------------\n";
  for (Cell row : s.values.elements()) {
    if (p.stopped()) break;
    if (row.size() == 0) continue;
    Cell c = *row.elements().begin();
    switch (c.kind()) {
      case Kind::string:
        p.learn(c.text(), valueDesc);
        appendVisible(b, c.text());
        break;
      case Kind::number:
        b += c.text();
        break;
      default:
        appendGeneric(b, c);
    }
    b += '\n';
    ++rows;
    p.maybeFlush();
  }
  return rows;
}

// What every row block of a multi-column series repeats, made once per series. Names and
// tag values are shown as the terminal is to see them; the name field is as wide as the
// widest shown column name or tag key, in bytes, and filled up to that many characters.
struct SeriesLayout {
  std::string headerEnd;                  // ".name ]-----------------\n"
  std::string tagBlock;                   // the tag lines: padded key, "# ", value
  std::vector<std::string_view> tagKeys;  // as received, each once
  std::vector<std::string_view> columns;  // as received
  std::vector<std::string> lineStarts;    // per column: the padded name and a space
  std::vector<CellColumn> kinds;

  // The header of the row block numbered `number`.
  void appendHeader(std::string& out, long long number) const {
    // Appended piece by piece: a runtime format string per row costs more than the row.
    out += "-----------------[ ";
    appendInt64(out, number);
    out += headerEnd;
  }
};

SeriesLayout layoutSeries(const SeriesRow& s) {
  SeriesLayout l;
  std::vector<std::string> shownCols;
  std::size_t w = 0;
  for (Cell c : s.columns.elements()) {
    l.columns.push_back(c.text());
    shownCols.push_back(visible(c.text()));
    w = std::max(w, shownCols.back().size());
  }
  std::vector<std::string_view> tagValues;
  std::unordered_map<std::string_view, std::size_t> tagIndex;
  for (const auto& m : s.tags.members()) {
    auto [at, fresh] = tagIndex.emplace(m.name, l.tagKeys.size());
    if (fresh) {
      l.tagKeys.push_back(m.name);
      tagValues.push_back(m.value.text());
    } else {
      tagValues[at->second] = m.value.text();  // the last of a repeated key
    }
  }
  std::vector<std::string> shownKeys;
  for (std::string_view key : l.tagKeys) {
    shownKeys.push_back(visible(key));
    w = std::max(w, shownKeys.back().size());
  }
  for (std::size_t t = 0; t < l.tagKeys.size(); ++t) {
    padTo(l.tagBlock, shownKeys[t], w);
    l.tagBlock += "# " + visible(tagValues[t]) + "\n";
  }
  l.lineStarts.resize(l.columns.size());
  for (std::size_t k = 0; k < l.columns.size(); ++k) {
    padTo(l.lineStarts[k], shownCols[k], w);
    l.lineStarts[k] += ' ';
    l.kinds.push_back(tagIndex.count(l.columns[k]) > 0 ? CellColumn::tag
                      : l.columns[k] == "time"         ? CellColumn::time
                                                       : CellColumn::plain);
  }
  l.headerEnd = "." + visible(s.name) + " ]-----------------\n";
  return l;
}

// The row blocks of a multi-column series, numbered on from `counter`; returns the number
// of rows. Names are learned as they are first shown: the tag keys with the first row, a
// column's name with its first line (or its first cell that the tag line shows).
long long multiColumn(Printer& p, CellFormatter& format, const SeriesRow& s, long long counter) {
  const SeriesLayout layout = layoutSeries(s);
  const std::size_t n = layout.columns.size();
  std::vector<char> learned(n);
  const std::string columnDesc = Printer::learnedAs("column", s.name);
  bool tagsLearned = false;
  std::vector<Cell> cells;
  CellFault fault;
  long long j = 0;
  for (Cell row : s.values.elements()) {
    if (p.stopped()) break;
    ++j;
    std::string& b = p.buf();
    layout.appendHeader(b, counter + j);
    b += layout.tagBlock;
    if (!tagsLearned) {
      for (std::string_view key : layout.tagKeys) p.learn(key, Printer::kTagKey);
      tagsLearned = true;
    }
    cells.clear();
    for (Cell c : row.elements()) {
      if (cells.size() == n) break;
      cells.push_back(c);
    }
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t start = b.size();
      b += layout.lineStarts[k];
      const Cell c = k < cells.size() ? cells[k] : Cell();
      const CellShown shown = format.format(b, c, layout.kinds[k], fault);
      if (!fault.message.empty()) start = p.logAt(start, fault);
      if (shown == CellShown::line)
        b += '\n';
      else
        b.resize(start);
      if (shown != CellShown::none && !learned[k]) {
        p.learn(layout.columns[k], columnDesc);
        learned[k] = 1;
      }
    }
    p.maybeFlush();
  }
  return j;
}

}  // namespace

long long listOneColumn(ViewContext& ctx, const SeriesRow& series) {
  Printer p(ctx);
  return oneColumn(p, series);
}

int getMaxColWidth(const SeriesRow& s) {
  std::size_t w = 0;
  for (const auto& m : s.tags.members()) w = std::max(w, m.name.size());
  for (Cell c : s.columns.elements()) w = std::max(w, c.text().size());
  return static_cast<int>(w);
}

double parseJsonNumber(std::string_view text, const log::Logger& log) {
  std::int64_t i = 0;
  if (json::parseInt64(text, &i)) return static_cast<double>(i);
  double d = 0;
  if (json::parseDouble(text, &d)) return d;
  log.errorf("parse json number %s failed: %s", text,
             conversionFailure("ParseFloat", text, json::isNumber(text)));
  return std::numeric_limits<double>::max();
}

long long prettyShow(ViewContext& ctx, const QueryResult& result) {
  if (!result.series || result.series->empty()) {
    ctx.sink.outputColor("%s\n", ansi::kRed, "no data");
    return 0;
  }
  Printer p(ctx);
  CellFormatter format(ctx.settings.disableNil);
  long long counter = 0;
  for (const SeriesRow& s : *result.series) {
    if (p.stopped()) break;
    if (s.columns.size() == 1)
      counter += oneColumn(p, s);
    else
      counter += multiColumn(p, format, s, counter);
  }
  return counter;
}

}  // namespace korq
