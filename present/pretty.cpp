#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>
#include <vector>

#include "present/numtext.h"
#include "present/timefmt.h"
#include "present/view.h"
#include "util/utf8.h"
#include "util/visible.h"

namespace korq {
namespace {

using json::Cell;
using json::Kind;

constexpr std::size_t kFlushAt = 1 << 16;

// Go's wording for a failed integer or float conversion.
std::string parseFailure(std::string_view fn, std::string_view text, bool range) {
  return fmt::format("strconv.{}: parsing \"{}\": {}", fn, text,
                     range ? "value out of range" : "invalid syntax");
}

void appendInt(std::string& out, long long v) {
  fmt::format_int digits(v);
  out.append(digits.data(), digits.size());
}

// The right-aligned name field of width w (in characters) and the name.
void padTo(std::string& out, std::string_view n, std::size_t w) {
  std::size_t runes = utf8::countStarts(n);
  if (runes < w) out.append(w - runes, ' ');
  out += n;
}

bool looksInteger(std::string_view t) { return t.find_first_of(".eE") == std::string_view::npos; }

// Builds the output of one result in a buffer handed to the sink in large pieces.
class Printer {
 public:
  explicit Printer(ViewContext& ctx) : ctx_(ctx) { buf_.reserve(kFlushAt + 4096); }
  ~Printer() { flush(); }

  void flush() {
    if (!buf_.empty()) ctx_.sink.write(buf_);
    buf_.clear();
  }
  void maybeFlush() {
    if (buf_.size() >= kFlushAt) flush();
  }
  std::string& buf() { return buf_; }
  // The output was stopped (Ctrl+C): no more rows.
  bool stopped() const { return ctx_.sink.outputStopped(); }

  void learn(std::string_view n) {
    if (ctx_.learnName) ctx_.learnName(n);
  }
  // Log lines and sink output stay in order.
  template <class... A>
  void logError(std::string_view f, const A&... a) {
    flush();
    ctx_.log.errorf(f, a...);
  }
  void logWarn(const std::string& m) {
    flush();
    ctx_.log.warn(m);
  }

 private:
  ViewContext& ctx_;
  std::string buf_;
};

long long oneColumn(Printer& p, const SeriesRow& s) {
  long long rows = 0;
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
        p.learn(c.text());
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

long long multiColumn(Printer& p, ViewContext& ctx, const SeriesRow& s, long long counter,
                      LocalTimeFormatter& times) {
  // Names and tag values as the terminal is to see them, made once per series. The field
  // width is that of the widest shown name: the byte length of the name unless it has
  // characters to escape.
  const std::string name = visible(s.name);
  std::vector<std::string_view> cols;
  std::vector<std::string> shownCols;
  std::size_t w = 0;
  for (Cell c : s.columns.elements()) {
    cols.push_back(c.text());
    shownCols.push_back(visible(c.text()));
    w = std::max(w, shownCols.back().size());
  }
  std::vector<std::pair<std::string_view, std::string_view>> tags;
  std::unordered_map<std::string_view, std::size_t> tagIndex;
  for (const auto& m : s.tags.members()) {
    auto [at, fresh] = tagIndex.emplace(m.name, tags.size());
    if (fresh)
      tags.emplace_back(m.name, m.value.text());
    else
      tags[at->second].second = m.value.text();  // the last of a repeated key
  }
  std::vector<std::string> tagLines;  // what follows the padded key: "# value\n"
  std::vector<std::string> shownKeys;
  for (const auto& [key, value] : tags) {
    shownKeys.push_back(visible(key));
    w = std::max(w, shownKeys.back().size());
    tagLines.push_back("# " + visible(value) + "\n");
  }
  // What every row repeats, made once: the tag lines, the padded column names, the end of
  // the row header.
  std::string tagBlock;
  for (std::size_t t = 0; t < tags.size(); ++t) {
    padTo(tagBlock, shownKeys[t], w);
    tagBlock += tagLines[t];
  }
  std::vector<std::string> paddedCols(cols.size());
  for (std::size_t k = 0; k < cols.size(); ++k) padTo(paddedCols[k], shownCols[k], w);
  const std::string headerEnd = "." + name + " ]-----------------\n";
  std::vector<char> isTag(cols.size()), isTime(cols.size()), learned(cols.size());
  for (std::size_t k = 0; k < cols.size(); ++k) {
    isTag[k] = tagIndex.count(cols[k]) > 0;
    isTime[k] = cols[k] == "time";
  }
  bool tagsLearned = false;
  std::vector<Cell> cells;
  long long j = 0;
  for (Cell row : s.values.elements()) {
    if (p.stopped()) break;
    ++j;
    std::string& b = p.buf();
    // Appended piece by piece: a runtime format string per row costs more than the row.
    b += "-----------------[ ";
    appendInt(b, counter + j);
    b += headerEnd;
    b += tagBlock;
    if (!tagsLearned) {
      for (const auto& t : tags) p.learn(t.first);
      tagsLearned = true;
    }
    cells.clear();
    for (Cell c : row.elements()) {
      if (cells.size() == cols.size()) break;
      cells.push_back(c);
    }
    for (std::size_t k = 0; k < cols.size(); ++k) {
      Cell c = k < cells.size() ? cells[k] : Cell();  // a missing cell counts as null
      const bool null = !c || c.isNull();
      if (null && ctx.settings.disableNil) continue;
      auto learnCol = [&] {
        if (!learned[k]) {
          p.learn(cols[k]);
          learned[k] = 1;
        }
      };
      if (isTag[k]) {
        learnCol();
        continue;
      }
      if (isTime[k]) {
        if (!null && c.kind() == Kind::number) {
          std::int64_t ms = 0;
          if (!numberAsInt64(c.text(), &ms)) {
            p.logError("parse time failed: %s",
                       parseFailure("ParseInt", c.text(), looksInteger(c.text())));
            continue;
          }
          b += paddedCols[k];
          b += ' ';
          times.append(b, ms / 1000);
          b += '\n';
        } else {
          std::string generic;
          if (null)
            generic = "<nil>";
          else
            appendGeneric(generic, c);
          p.logError("invalid time: %s", generic);
          b += paddedCols[k];
          b += " '";
          b += generic;
          b += "'\n";
        }
        learnCol();
        continue;
      }
      b += paddedCols[k];
      b += ' ';
      if (null) {
        b += "<nil>\n";
      } else if (c.kind() == Kind::number) {
        std::int64_t i = 0;
        double d = 0;
        const std::string_view text = c.text();
        if (numberAsInt64(text, &i)) {
          appendInt(b, i);
          b += '\n';
        } else if (numberAsDouble(text, &d)) {
          appendFixed6(b, d);
          b += '\n';
        } else {
          p.logWarn(parseFailure("ParseFloat", c.text(), true));
          b += c.text();  // beyond a double: the number as received
          b += '\n';
        }
      } else if (c.kind() == Kind::string) {
        b += '\'';
        appendVisible(b, c.text());
        b += "'\n";
      } else {
        appendGeneric(b, c);
        b += '\n';
      }
      learnCol();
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
             parseFailure("ParseFloat", text, json::isNumber(text)));
  return std::numeric_limits<double>::max();
}

void appendGeneric(std::string& out, const Cell& c) {
  if (!c) {
    out += "<nil>";
    return;
  }
  switch (c.kind()) {
    case Kind::null:
      out += "<nil>";
      return;
    case Kind::boolean:
      out += c.isTrue() ? "true" : "false";
      return;
    case Kind::number:
      out += c.text();
      return;
    case Kind::string:
      appendVisible(out, c.text());
      return;
    case Kind::array: {
      out += '[';
      bool first = true;
      for (Cell e : c.elements()) {
        if (!first) out += ' ';
        first = false;
        appendGeneric(out, e);
      }
      out += ']';
      return;
    }
    case Kind::object: {
      out += "map[";
      bool first = true;
      for (const json::Member& m : json::sortedMembers(c)) {
        if (!first) out += ' ';
        first = false;
        appendVisible(out, m.name);
        out += ':';
        appendGeneric(out, m.value);
      }
      out += ']';
      return;
    }
  }
}

long long prettyShow(ViewContext& ctx, const QueryResult& result) {
  if (!result.series || result.series->empty()) {
    ctx.sink.outputColor("%s\n", ansi::kRed, "no data");
    return 0;
  }
  Printer p(ctx);
  LocalTimeFormatter times;
  long long counter = 0;
  for (const SeriesRow& s : *result.series) {
    if (p.stopped()) break;
    if (s.columns.size() == 1)
      counter += oneColumn(p, s);
    else
      counter += multiColumn(p, ctx, s, counter, times);
  }
  return counter;
}

}  // namespace korq
