/*
 * Writes the client's JSON: the query request, the token check, a query result and an error reply.
 * The query request and the error reply each come from a json::Writer of their own that is
 * finished before the text is returned, and tokenCheckBody assembles its short text by hand.
 * writeQueryResult adds to a writer the caller owns, and leaves finish() to that caller.
 */
#include <algorithm>

#include "client/wire.h"
#include "config/config.h"
#include "lib/json/writer.h"

namespace korq {

std::string qreqBody(std::string_view wsid, bool echoExplain, const APIOption& o) {
  std::string out;
  out.reserve(128 + o.Query.size());
  json::Writer w(&out);
  w.beginObject()
      .textMember("workspace_uuid", wsid)
      .boolMember("echo_explain", echoExplain)
      .key("queries")
      .beginArray()
      .beginObject()
      .textMember("MaxDuration", o.MaxDuration)
      .intMember("MaxPoint", o.MaxPoint)
      .textMember("Query", o.Query)
      .boolMember("DisableMultipleField", o.DisableMultipleField)
      .endObject()
      .endArray()
      .endObject();
  w.finish();
  return out;
}

std::string tokenCheckBody(std::string_view wsid, std::string_view token) {
  std::string out = "{\"workspace_uuid\": ";
  // appendQuoted supplies the quotes around the value, so the literals beside it hold none.
  json::appendQuoted(&out, wsid);
  out += ", \"token\": ";
  json::appendQuoted(&out, token);
  out += "}";
  return out;
}

namespace {

void writeSeriesRow(json::Writer& w, const SeriesRow& s) {
  w.beginObject();
  w.textMember("name", s.name, json::Omit::whenEmpty);
  if (sizeOf(s.tags) > 0) {
    // A dictionary: names in byte order, the last of a repeated name kept, null as "".
    std::vector<json::Member> tags;
    for (const auto& m : membersOf(s.tags)) tags.push_back(m);
    // The sort must be stable: equal names keep the order membersOf gave them, so the last of a
    // run is the one to keep. Tags b=1, a=2, b=3 sort to a=2, b=1, b=3; the loop skips b=1 and
    // writes a=2, b=3.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const json::Member& a, const json::Member& b) { return a.name < b.name; });
    w.key("tags").beginObject();
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (i + 1 < tags.size() && tags[i + 1].name == tags[i].name) continue;
      w.key(tags[i].name).string(tags[i].value.text());
    }
    w.endObject();
  }
  if (sizeOf(s.columns) > 0) {
    w.key("columns").beginArray();
    for (json::Cell c : elementsOf(s.columns)) w.string(c.text());
    w.endArray();
  }
  if (sizeOf(s.values) > 0) {
    w.key("values").beginArray();
    for (json::Cell row : elementsOf(s.values)) {
      // A null row stays null instead of turning into an empty array, and still takes its place
      // among the rows.
      if (row.isNull()) {
        w.null();
        continue;
      }
      w.beginArray();
      for (json::Cell c : row.elements()) w.cell(c);
      w.endArray();
    }
    w.endArray();
  }
  w.boolMember("partial", s.partial, json::Omit::whenEmpty);
  w.endObject();
}

}  // namespace

void writeQueryResult(json::Writer& w, const QueryResult& r) {
  // A null result becomes a bare null, which a reader can tell from an object without series.
  if (r.null) {
    w.null();
    return;
  }
  w.beginObject();
  w.key("series");
  w.list(r.Series, writeSeriesRow);
  w.textMember("raw_query", r.RawQuery, json::Omit::whenEmpty);
  w.textMember("cost", r.Cost, json::Omit::whenEmpty);
  w.endObject();
}

std::string indentedErrorReply(const QueryErrorReply& reply) {
  std::string out;
  json::Writer w(&out, json::Layout::indented);
  w.beginObject()
      .textMember("error_code", reply.ErrCode)
      .textMember("message", reply.Message)
      .endObject();
  w.finish();
  return out;
}

}  // namespace korq
