/*
 * Builds the JSON request bodies and writes query results and error replies back out as JSON.
 * Members appear in the order of the writer calls, so reordering the calls changes the bytes.
 */
#include "config/config.h"
#include "lib/json/writer.h"
#include "wire/wire.h"

namespace korq {

std::string queryRequestBody(std::string_view wsid, bool echoExplain, const APIOption& o,
                     std::string_view query) {
  std::string out;
  out.reserve(128 + query.size());
  json::Writer w(&out);
  w.beginObject()
      .textMember("workspace_uuid", wsid)
      .boolMember("echo_explain", echoExplain)
      .key("queries")
      .beginArray()
      .beginObject()
      .textMember("MaxDuration", o.maxDuration)
      .intMember("MaxPoint", o.maxPoint)
      .textMember("Query", query)
      .boolMember("DisableMultipleField", o.disableMultipleField)
      .endObject()
      .endArray()
      .endObject();
  w.finish();
  return out;
}

std::string tokenCheckBody(std::string_view wsid, std::string_view token) {
  // Assembled by hand to keep a space after each colon and comma, which queryRequestBody's output
  // lacks. Both values go through appendQuoted, so a quote in the token becomes \" and cannot end
  // the string early.
  std::string out = "{\"workspace_uuid\": ";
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
  // Absent and empty tags look the same from here on: both are left out. Columns and values follow
  // the same rule.
  if (s.tags.size() > 0) {
    // A dictionary of texts: a null tag value is written as "".
    w.key("tags").beginObject();
    for (const json::Member& m : json::sortedMembers(s.tags)) w.key(m.name).string(m.value.text());
    w.endObject();
  }
  if (s.columns.size() > 0) {
    w.key("columns").beginArray();
    for (json::Cell c : s.columns.elements()) w.string(c.text());
    w.endArray();
  }
  if (s.values.size() > 0) {
    w.key("values").beginArray();
    for (json::Cell row : s.values.elements()) {
      // A null row stays null, whereas an empty one is written as [], so the two remain distinct.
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
  if (r.null) {
    w.null();
    return;
  }
  w.beginObject();
  // The key is written even when the series is unset; list receives the optional itself and
  // handles that case.
  w.key("series");
  w.list(r.series, writeSeriesRow);
  w.textMember("raw_query", r.rawQuery, json::Omit::whenEmpty);
  w.textMember("cost", r.cost, json::Omit::whenEmpty);
  w.endObject();
}

std::string indentedErrorReply(const QueryErrorReply& reply) {
  std::string out;
  json::Writer w(&out, json::Layout::indented);
  // Neither member uses Omit::whenEmpty, so both are requested even when their text is empty.
  w.beginObject()
      .textMember("error_code", reply.errorCode)
      .textMember("message", reply.message)
      .endObject();
  w.finish();
  return out;
}

}  // namespace korq
