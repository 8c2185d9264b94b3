/*
 * Turns JSON reply bodies into the reply structs and reports failures as error text. Each reader
 * with external linkage calls a helper that returns false after filling an error string, then
 * wraps that string with fail(). Query replies are parsed into a document held by the reply
 * itself, and their rows keep cells and views taken from it. The smaller text records use a
 * temporary document and copy their fields into strings. Absent and null members are accepted,
 * while a member of the wrong kind stops the read.
 */
#include <fmt/format.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "wire/wire.h"

namespace korq {
namespace {

using json::Cell;
using json::Kind;

std::string mismatch(const Cell& c, std::string_view field, std::string_view want) {
  return fmt::format("json: cannot unmarshal {} into field {} of type {}", json::kindName(c.kind()),
                     field, want);
}

// A member that must be a text (or absent/null).
bool text(const Cell& obj, std::string_view name, std::string_view& out, std::string* err) {
  Cell c = obj.find(name);
  // Null counts as absent: out keeps whatever it held before, so {"message":null} and {} read the
  // same.
  if (!c || c.isNull()) return true;
  if (c.kind() != Kind::string) {
    *err = mismatch(c, name, "string");
    return false;
  }
  out = c.text();
  return true;
}

bool boolean(const Cell& obj, std::string_view name, bool& out, std::string* err) {
  Cell c = obj.find(name);
  if (!c || c.isNull()) return true;
  if (c.kind() != Kind::boolean) {
    *err = mismatch(c, name, "bool");
    return false;
  }
  out = c.isTrue();
  return true;
}

// A member that must be of kind want (or absent/null); an absent or null member leaves out
// an absent cell.
bool member(const Cell& obj, std::string_view name, Kind want, std::string_view wantName, Cell& out,
            std::string* err) {
  Cell c = obj.find(name);
  if (!c || c.isNull()) return true;
  if (c.kind() != want) {
    *err = mismatch(c, name, wantName);
    return false;
  }
  out = c;
  return true;
}

bool readSeriesRow(const Cell& c, SeriesRow& row, std::string* err) {
  // A null row succeeds and stays as the caller constructed it, so it still takes up its position
  // in the series.
  if (c.isNull()) return true;
  if (c.kind() != Kind::object) {
    *err = mismatch(c, "series", "object");
    return false;
  }
  if (!text(c, "name", row.name, err)) return false;
  if (!member(c, "tags", Kind::object, "map[string]string", row.tags, err)) return false;
  for (const auto& m : row.tags.members()) {
    if (!m.value.isNull() && m.value.kind() != Kind::string) {
      *err = mismatch(m.value, "tags", "string");
      return false;
    }
  }
  if (!member(c, "columns", Kind::array, "[]string", row.columns, err)) return false;
  for (Cell col : row.columns.elements()) {
    if (!col.isNull() && col.kind() != Kind::string) {
      *err = mismatch(col, "columns", "string");
      return false;
    }
  }
  if (!member(c, "values", Kind::array, "[][]interface {}", row.values, err)) return false;
  // Only the outer shape is checked: each row is an array or null. Cells inside a row may be of
  // any kind, and row length is not compared with columns, so users of the row must not assume the
  // two match.
  for (Cell r : row.values.elements()) {
    if (!r.isNull() && r.kind() != Kind::array) {
      *err = mismatch(r, "values", "[]interface {}");
      return false;
    }
  }
  return boolean(c, "partial", row.partial, err);
}

bool readQueryResult(const Cell& c, QueryResult& res, std::string* err) {
  if (c.isNull()) {
    // Remembered so that writeQueryResult can write null again instead of an object.
    res.null = true;
    return true;
  }
  if (c.kind() != Kind::object) {
    *err = mismatch(c, "content", "object");
    return false;
  }
  Cell series;
  if (!member(c, "series", Kind::array, "[]seriesRow", series, err)) return false;
  if (series) {
    // The list is created before any element is read, so "series":[] gives an empty list while an
    // absent or null member leaves the optional unset.
    res.series.emplace();
    res.series->reserve(series.size());
    for (Cell s : series.elements()) {
      // The row is appended first and filled in place; when reading it fails, the partly filled
      // row stays in the list.
      res.series->emplace_back();
      if (!readSeriesRow(s, res.series->back(), err)) return false;
    }
  }
  return text(c, "raw_query", res.rawQuery, err) && text(c, "cost", res.cost, err);
}

// A record of text members read from a body that must hold exactly one JSON value. The
// fields are set only when the whole read succeeds.
bool readTextRecord(std::string_view body,
                    std::initializer_list<std::pair<std::string_view, std::string*>> fields,
                    std::string* err) {
  json::Document doc;
  // exactlyOne refuses a second value, as in {"error_code":"x"} {}. The body is only a view, so
  // parse is given its own string.
  if (auto parsed = doc.parse(std::string(body), json::Mode::exactlyOne); !parsed) {
    *err = parsed.error();
    return false;
  }
  if (doc.root().kind() != Kind::object && !doc.root().isNull()) {
    *err = fmt::format("json: cannot unmarshal {} into value of type object",
                       json::kindName(doc.root().kind()));
    return false;
  }
  // Values are collected here before any field is touched. With {"error_code":"x","message":5} the
  // second lookup fails and the caller's error code stays unchanged.
  std::vector<std::string_view> values(fields.size());
  std::size_t i = 0;
  for (const auto& [name, field] : fields) {
    if (!text(doc.root(), name, values[i++], err)) return false;
  }
  i = 0;
  // Walks the fields in the same order as the first pass, so the index pairs each with its value.
  // Assigning copies the text into the caller's string while doc is still alive.
  for (const auto& [name, field] : fields) *field = values[i++];
  return true;
}

}  // namespace

// Compares the key exactly and returns the first match. No value means the tag is absent; a tag
// whose value is null still returns a view.
std::optional<std::string_view> SeriesRow::tag(std::string_view key) const {
  for (const auto& m : tags.members()) {
    if (m.name == key) return m.value.text();
  }
  return std::nullopt;
}

namespace {

bool readQueryReplyInto(std::string body, QueryReply& out, std::string* err) {
  // firstValue stops after the first JSON value, so trailing bytes do not fail the read. Parsing
  // goes into out.doc, not a local, because the fields set below refer to its contents.
  if (auto parsed = out.doc.parse(std::move(body), json::Mode::firstValue); !parsed) {
    *err = parsed.error();
    return false;
  }
  Cell root = out.doc.root();
  if (root.isNull()) return true;
  if (root.kind() != Kind::object) {
    *err = fmt::format("json: cannot unmarshal {} into value of type queryReply",
                       json::kindName(root.kind()));
    return false;
  }
  if (!text(root, "error_code", out.errorCode, err) || !text(root, "message", out.message, err)) {
    return false;
  }
  Cell content;
  if (!member(root, "content", Kind::array, "[]queryResult", content, err)) return false;
  if (content) {
    out.content.emplace();
    out.content->reserve(content.size());
    for (Cell c : content.elements()) {
      out.content->emplace_back();
      if (!readQueryResult(c, out.content->back(), err)) return false;
    }
  }
  return true;
}

}  // namespace

// On failure out may be partly filled, for instance with the error code set before a bad content
// member was met, so callers must check the status first.
Status readQueryReply(std::string body, QueryReply& out) {
  std::string err;
  if (!readQueryReplyInto(std::move(body), out, &err)) return fail(std::move(err));
  return {};
}

Result<QueryErrorReply> readQueryErrorReply(std::string_view body) {
  QueryErrorReply out;
  std::string err;
  if (!readTextRecord(body, {{"error_code", &out.errorCode}, {"message", &out.message}}, &err)) {
    return fail(std::move(err));
  }
  return out;
}

Result<std::string> readTokenErrorMessage(std::string_view body) {
  std::string message, err;
  if (!readTextRecord(body, {{"message", &message}}, &err)) return fail(std::move(err));
  return message;
}

Result<VersionManifest> readVersionManifest(std::string_view body) {
  VersionManifest out;
  std::string err;
  if (!readTextRecord(body, {{"version", &out.version}, {"build_at", &out.buildAt}}, &err)) {
    return fail(std::move(err));
  }
  return out;
}

}  // namespace korq
