#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/document.h"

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
  std::optional<std::vector<SeriesRow>> Series;  // nullopt: "series" absent or null
  std::string_view RawQuery;
  std::string_view Cost;
};

struct QueryReply {
  json::Document doc;
  std::string_view ErrorCode;
  std::string_view Message;
  std::optional<std::vector<QueryResult>> Content;  // nullopt: "content" absent or null
};

struct QueryErrorReply {
  std::string ErrCode;
  std::string Message;
};

struct VersionManifest {
  std::string Version;
  std::string BuildAt;
};

// Reads the first JSON value at the start of body as a query reply; what follows it is not
// looked at. Returns false with *err on a syntax fault or a member of the wrong kind.
bool readQueryReply(std::string body, QueryReply& out, std::string* err);

// Read the whole body, which must be exactly one JSON value.
bool readQueryErrorReply(std::string_view body, QueryErrorReply& out, std::string* err);
bool readTokenErrorMessage(std::string_view body, std::string& message, std::string* err);
bool readVersionManifest(std::string_view body, VersionManifest& out, std::string* err);

}  // namespace korq

namespace korq::json {
class Writer;
}

namespace korq {

struct APIOption;

// The query request, compact: {"workspace_uuid":..,"echo_explain":..,"queries":[{..}]}, the
// one entry of "queries" holding the options and the query text.
std::string qreqBody(std::string_view wsid, bool echoExplain, const APIOption& options,
                     std::string_view query);

// The token-check request: {"workspace_uuid": "..", "token": ".."}.
std::string tokenCheckBody(std::string_view wsid, std::string_view token);

// A result as the "json" view writes it: "series" always (null when missing), "raw_query"
// and "cost" when not empty; series rows leave out empty members; number cells as received.
void writeQueryResult(json::Writer& w, const QueryResult& result);

// {"error_code": .., "message": ..}, indented.
std::string indentedErrorReply(const QueryErrorReply& reply);

}  // namespace korq
