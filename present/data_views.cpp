#include <string>
#include <unordered_map>
#include <vector>

#include "lib/json/writer.h"
#include "present/printer.h"
#include "present/view.h"
#include "util/visible.h"

namespace korq {
namespace {

using json::Cell;
using json::Kind;

// Text as received, except the control characters that could drive a terminal (all but tab,
// line feed and carriage return), which get their visible escaped form.
void appendData(std::string& out, std::string_view text) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t cr = text.find('\r', from);
    appendVisible(out, text.substr(from, cr - from), Breaks::keep);
    if (cr == std::string_view::npos) return;
    out += '\r';
    from = cr + 1;
  }
}

void appendCsvText(std::string& out, std::string_view text) {
  if (!text.empty() && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    appendData(out, text);
    return;
  }
  out += '"';
  for (std::size_t from = 0;;) {
    const std::size_t quote = text.find('"', from);
    appendData(out, text.substr(from, quote - from));
    if (quote == std::string_view::npos) break;
    out += "\"\"";
    from = quote + 1;
  }
  out += '"';
}

void appendTsvText(std::string& out, std::string_view text) {
  for (std::size_t from = 0;;) {
    const std::size_t special = text.find_first_of("\\\t\n\r", from);
    appendVisible(out, text.substr(from, special - from));
    if (special == std::string_view::npos) return;
    switch (text[special]) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += "\\r";
    }
    from = special + 1;
  }
}

void appendText(std::string& out, std::string_view text, DataFormat format) {
  switch (format) {
    case DataFormat::csv:
      return appendCsvText(out, text);
    case DataFormat::tsv:
      return appendTsvText(out, text);
    case DataFormat::ndjson:
      return json::appendQuoted(&out, text);
  }
}

// A cell's value in the format: numbers as received, lists and objects as compact JSON.
void appendCell(std::string& out, Cell c, DataFormat format, std::string& scratch) {
  switch (c.kind()) {
    case Kind::number:
      out += c.text();
      return;
    case Kind::string:
      return appendText(out, c.text(), format);
    case Kind::boolean:
      out += c.isTrue() ? "true" : "false";
      return;
    case Kind::null:  // the absent cell of a short row reads as null too
      if (format == DataFormat::tsv) out += "\\N";
      if (format == DataFormat::ndjson) out += "null";
      return;
    case Kind::array:
    case Kind::object: {
      if (format == DataFormat::ndjson) {
        json::Writer w(&out);
        w.cell(c, json::ObjectOrder::asRead);
        return;
      }
      scratch.clear();
      json::Writer w(&scratch);
      w.cell(c, json::ObjectOrder::asRead);
      return appendText(out, scratch, format);
    }
  }
}

// The fields of a series' rows: what every row starts with (the series name and tags kept,
// as written in the format), then the columns kept, by index.
struct SeriesFields {
  std::vector<std::string> names;  // every field, in order
  std::string rowStart;            // csv/tsv: "name,tag,"; ndjson: {"series":..,"tag":..
  std::vector<std::size_t> columns;
  std::vector<std::string> keys;  // ndjson: ,"column": before each kept column's value
};

SeriesFields fieldsOf(const SeriesRow& s, DataFormat format) {
  struct Field {
    std::string_view name, text;  // text: of the series name or a tag
    bool column;
    std::size_t index;
  };
  std::vector<Field> all;
  all.push_back({"series", s.name, false, 0});
  for (const auto& m : s.tags.members()) all.push_back({m.name, m.value.text(), false, 0});
  std::size_t k = 0;
  for (Cell c : s.columns.elements()) all.push_back({c.text(), {}, true, k++});
  // Where a name comes again the last one is kept, in its place.
  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < all.size(); ++i) last[all[i].name] = i;

  SeriesFields f;
  const char separator = format == DataFormat::tsv ? '\t' : ',';
  if (format == DataFormat::ndjson) f.rowStart = "{";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Field& field = all[i];
    if (last[field.name] != i) continue;
    const bool firstField = f.names.empty();
    f.names.emplace_back(field.name);
    std::string* out = &f.rowStart;
    if (field.column) {
      f.columns.push_back(field.index);
      f.keys.emplace_back();
      out = &f.keys.back();
    }
    if (format == DataFormat::ndjson) {
      if (!firstField) *out += ',';
      json::appendQuoted(out, field.name);
      *out += ':';
    } else if (!field.column) {
      appendText(*out, field.text, format);
      *out += separator;
    }
    if (format == DataFormat::ndjson && !field.column) json::appendQuoted(out, field.text);
  }
  return f;
}

// A row of the field names.
void appendHeader(std::string& out, const std::vector<std::string>& names, DataFormat format) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += format == DataFormat::tsv ? '\t' : ',';
    appendText(out, names[i], format);
  }
  out += '\n';
}

}  // namespace

void dataShow(ViewContext& ctx, const QueryResult& result, DataFormat format,
              DataHeader& header) {
  if (result.null || !result.series) return;
  Printer p(ctx);
  std::vector<Cell> cells;  // of the row being written, as many as the series has columns
  std::string scratch;
  const char separator = format == DataFormat::tsv ? '\t' : ',';
  for (const SeriesRow& s : *result.series) {
    if (p.stopped()) return;
    for (const auto& m : s.tags.members()) p.learn(m.name, Printer::kTagKey);
    const std::string columnDesc = Printer::learnedAs("column", s.name);
    for (Cell c : s.columns.elements()) p.learn(c.text(), columnDesc);
    const SeriesFields f = fieldsOf(s, format);
    const std::size_t n = s.columns.size();
    if (format != DataFormat::ndjson && (!header.written || header.names != f.names)) {
      appendHeader(p.buf(), f.names, format);
      header.written = true;
      header.names = f.names;
    }
    for (Cell row : s.values.elements()) {
      if (p.stopped()) return;
      cells.clear();
      for (Cell c : row.elements()) {
        if (cells.size() == n) break;
        cells.push_back(c);
      }
      std::string& out = p.buf();
      out += f.rowStart;
      for (std::size_t i = 0; i < f.columns.size(); ++i) {
        const std::size_t k = f.columns[i];
        if (format == DataFormat::ndjson)
          out += f.keys[i];
        else if (i)
          out += separator;
        appendCell(out, k < cells.size() ? cells[k] : Cell(), format, scratch);
      }
      if (format == DataFormat::ndjson) {
        out += '}';
      } else if (f.columns.empty() && !f.rowStart.empty()) {
        out.pop_back();  // no column after the series and tags: no separator after them
      }
      out += '\n';
      p.maybeFlush();
    }
  }
}

}  // namespace korq
