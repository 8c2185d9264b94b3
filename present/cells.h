#pragma once
// The cells of a series as text: the generic form, the value a row block of the pretty view
// prints after a column's name, and the cell of a table. A view that prints cell by cell
// formats them here.
#include <cstddef>
#include <optional>
#include <string>

#include "lib/json/document.h"
#include "logger/layout.h"
#include "present/timefmt.h"

namespace korq {

// The generic text form of a cell: texts as is, numbers as received, null as "<nil>",
// lists as "[a b]", objects as "map[k:v]" with names sorted.
void appendGeneric(std::string& out, const json::Cell& cell);

// What a cell's column is to the formatter.
enum class CellColumn : char {
  plain,
  tag,   // its name is a tag key of the series: the tag line shows the value
  time,  // named exactly "time" (and not a tag key): milliseconds since 1970, local time
};

// What becomes of a cell in its row block.
enum class CellShown : char {
  line,     // a line of its own: the column's name, a space, the appended value
  tagLine,  // no line of its own (the tag line shows the value); the column counts as shown
  none,     // left out: no line, and the column does not count as shown
};

// A fault met while formatting a cell, for the caller to log before the cell's line.
struct CellFault {
  log::Level level = log::Level::error;
  std::string message;  // empty: none
};

// How the cells of a view read.
enum class CellStyle : char {
  block,  // the pretty view's row blocks
  // A table cell: numbers as received, texts as they are (escaped), null as "<nil>" or, under
  // disableNil, empty; every cell shown (tag columns too).
  table,
};

// Formats the cells of one printed result; keeps the local time layout of recent stamps.
class CellFormatter {
 public:
  // disableNil: null cells are left out (a table leaves them empty).
  explicit CellFormatter(bool disableNil, CellStyle style = CellStyle::block)
      : disableNil_(disableNil), style_(style) {}

  // Appends the value printed for `cell` in a column of that kind when the answer is
  // CellShown::line, and nothing otherwise. A missing cell (a short row) counts as null.
  // Numbers print as integers, else with six decimals, else (beyond a double) as received;
  // texts between single quotes; time stamps in the local layout, to the second; anything
  // else in its generic form. Sets `fault` when there is one to log (a time that is not a
  // 64-bit integer, a time cell that is not a number, a number beyond a double), and leaves
  // it alone otherwise.
  // In the table style the answer is always CellShown::line: a time that is not a 64-bit
  // integer shows as received and a time cell of another kind in its generic form (both with
  // their fault); a null time cell is an ordinary null.
  CellShown format(std::string& out, json::Cell cell, CellColumn column, CellFault& fault);

  // The columns a time stamp takes in the local layout: for a number cell that is a 64-bit
  // integer of milliseconds; nullopt for any other cell. Cheap for stamps of the same hour.
  std::optional<std::size_t> timeColumns(json::Cell cell);
  // For such a cell, appends the time stamp as the table style does and gives its columns;
  // appends nothing and gives nullopt for any other cell.
  std::optional<std::size_t> appendTime(std::string& out, json::Cell cell);

 private:
  CellShown formatTableCell(std::string& out, json::Cell cell, CellColumn column,
                            CellFault& fault);

  bool disableNil_;
  CellStyle style_;
  LocalTimeFormatter times_;
};

}  // namespace korq
