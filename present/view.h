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
  // Names printed by a view, for completion.
  std::function<void(std::string_view)> learnName;
};

// Prints the series of one result as aligned text; returns the number of rows.
long long prettyShow(ViewContext& ctx, const QueryResult& result);

// Lists a series of one column: its name (or "<unknown>"), a rule of hyphens, then the first
// cell of each row that has one, learning text cells. Returns the number of rows listed.
long long listOneColumn(ViewContext& ctx, const SeriesRow& series);

// The explain section of a result with a raw query: a rule, then a JSON object re-indented
// with its names sorted and its numbers as doubles, or the raw text when it is not JSON. A
// raw query that is JSON but no object prints an error line in red instead.
void showExplain(OutputSink& sink, std::string_view rawQuery);

// The footer of a result in the text views: a rule, the row count and the cost.
void showFooter(OutputSink& sink, long long rows, std::string_view cost);

// One result as indented JSON (a null element as null); a result that cannot be written is
// logged and its failure printed in red.
void showJson(OutputSink& sink, const log::Logger& log, const QueryResult& result);

// The widest tag key or column name of a series, in bytes.
int getMaxColWidth(const SeriesRow& series);

// A JSON number's text as a double: as a 64-bit integer first, then as a double; a text
// beyond the range of a double logs the failure and gives the largest finite double.
double parseJsonNumber(std::string_view text, const log::Logger& log);

}  // namespace korq
