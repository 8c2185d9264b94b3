#pragma once
#include <functional>
#include <string_view>

#include "logger/logger.h"
#include "present/sink.h"
#include "present/view_settings.h"
#include "wire/wire.h"

namespace korq {

// What the result views use of the process state.
struct ViewContext {
  ViewSettings& settings;
  OutputSink& sink;
  const log::Logger& log;  // the client logger
  std::function<void(std::string_view)> learnName;
  // The play view; empty until it exists (then "play" shows nothing).
  std::function<void(const QueryResult&)> playShow;
};

// Decodes a 2xx reply body and shows each result in the current view; false when the body
// is not a reply that can be read.
bool show(ViewContext& ctx, std::string body);
void doShow(ViewContext& ctx, const QueryResult& result);

// Prints the series of one result as aligned text; returns the number of rows.
long long prettyShow(ViewContext& ctx, const QueryResult& result);

// Lists a series of one column: its name (or "<unknown>"), a rule of hyphens, then the first
// cell of each row that has one, learning text cells. Returns the number of rows listed.
long long listOneColumn(ViewContext& ctx, const SeriesRow& series);

// The widest tag key or column name of a series, in bytes.
int getMaxColWidth(const SeriesRow& series);

// A JSON number's text as a double: as a 64-bit integer first, then as a double; a text
// beyond the range of a double logs the failure and gives the largest finite double.
double parseJsonNumber(std::string_view text, const log::Logger& log);

// The generic text form of a cell: texts as is, numbers as received, null as "<nil>",
// lists as "[a b]", objects as "map[k:v]" with names sorted.
void appendGeneric(std::string& out, const json::Cell& cell);

}  // namespace korq
