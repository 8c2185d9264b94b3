#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/document.h"
#include "util/result.h"

namespace korq {

// One series of a query result. Texts and cells are views into the reply document, which
// must outlive the row. Absent or null members read as absent cells.
struct SeriesRow {
  std::string_view name;
  json::Cell tags;     // object of texts, or absent
  json::Cell columns;  // array of texts, or absent
  json::Cell values;   // array of rows (each an array of cells, or null), or absent
  bool partial = false;

  // Tag value of key (a null tag value reads as empty); nullopt when there is no such tag.
  std::optional<std::string_view> tag(std::string_view key) const;
};

struct QueryResult {
  bool null = false;                             // the content element was JSON null
  std::optional<std::vector<SeriesRow>> series;  // nullopt: "series" absent or null
  std::string_view rawQuery;
  std::string_view cost;
};

struct QueryReply {
  json::Document doc;
  std::string_view errorCode;
  std::string_view message;
  std::optional<std::vector<QueryResult>> content;  // nullopt: "content" absent or null
};

struct QueryErrorReply {
  std::string errorCode;
  std::string message;
};

struct VersionManifest {
  std::string version;
  std::string buildAt;
};

// Reads the first JSON value at the start of body as a query reply into out, which keeps the
// body (its texts and cells are views into it); what follows the value is not looked at.
// Fails on a syntax fault or a member of the wrong kind.
Status readQueryReply(std::string body, QueryReply& out);

// Read the whole body, which must be exactly one JSON value.
Result<QueryErrorReply> readQueryErrorReply(std::string_view body);
Result<std::string> readTokenErrorMessage(std::string_view body);
Result<VersionManifest> readVersionManifest(std::string_view body);

}  // namespace korq

namespace korq::json {
class Writer;
}

namespace korq {

struct APIOption;

// The query request, compact: {"workspace_uuid":..,"echo_explain":..,"queries":[{..}]}, the
// one entry of "queries" holding the options and the query text.
std::string queryRequestBody(std::string_view wsid, bool echoExplain, const APIOption& options,
                     std::string_view query);

// The token-check request: {"workspace_uuid": "..", "token": ".."}.
std::string tokenCheckBody(std::string_view wsid, std::string_view token);

// A result as the "json" view writes it: "series" always (null when missing), "raw_query"
// and "cost" when not empty; series rows leave out empty members; number cells as received.
void writeQueryResult(json::Writer& w, const QueryResult& result);

// {"error_code": .., "message": ..}, indented.
std::string indentedErrorReply(const QueryErrorReply& reply);

}  // namespace korq
