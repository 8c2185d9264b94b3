#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
  // Names printed by a view, for completion, with where they were seen ("tag key").
  std::function<void(std::string_view name, std::string_view desc)> learnName;
};

// Prints the series of one result as aligned text; returns the number of rows.
long long prettyShow(ViewContext& ctx, const QueryResult& result);

// The widest cell of the table view, in terminal columns: a longer one is cut and ends in
// an ellipsis ("..." without box lines), so that one cell cannot push a table apart.
inline constexpr std::size_t kMaxCellWidth = 40;

// Prints the series of one result as tables: each series as a title line (its name and
// key=value for each tag) and a table of its rows under a header of the column names, in
// the reply's order; numbers right-aligned as received, texts left-aligned and escaped, time
// stamps as in the pretty view. Returns the number of rows (every row of every series).
long long tableShow(ViewContext& ctx, const QueryResult& result);

// The data views: the rows of a result and nothing else (no colour, no footer).
enum class DataFormat { csv, tsv, ndjson };

// What a data view keeps from one result to the next of a reply: the field names of the last
// header it wrote, so a header is written again only where they change.
struct DataHeader {
  bool written = false;
  std::vector<std::string> names;
};

// Writes the rows of one result as data, one line each. The fields of a row are "series"
// (the series name), each tag key, then the columns, in the reply's order; where a name
// comes again (a column named like a tag key or "series", a repeated tag key or column) the
// last one is kept, in its place. Numbers and time stamps as received; a null or missing
// cell is empty in CSV, \N in TSV and null in NDJSON; lists and objects as compact JSON.
// - csv: RFC 4180 with LF line ends; a field is quoted only when it holds a comma, a quote,
//   a carriage return or a line feed, or is an empty text (told apart from null).
// - tsv: tab-separated; backslash, tab, line feed and carriage return as \\, \t, \n, \r.
// - ndjson: one compact JSON object per row, texts with the JSON writer's escapes.
// CSV and TSV start with a header row of the field names, written again only when a series'
// names differ from the previous header's. Other control characters in texts (those that
// could drive a terminal) are shown escaped in CSV and TSV, as in the other views. Tag keys
// and column names are learned for completion.
void dataShow(ViewContext& ctx, const QueryResult& result, DataFormat format,
              DataHeader& header);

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
