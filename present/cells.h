#pragma once
// The cells of a series as text: the generic form, and the value a row block of the pretty
// view prints after a column's name. A view that prints cell by cell formats them here.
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

// Formats the cells of one printed result; keeps the local time layout of recent stamps.
class CellFormatter {
 public:
  // disableNil: null cells are left out.
  explicit CellFormatter(bool disableNil) : disableNil_(disableNil) {}

  // Appends the value printed for `cell` in a column of that kind when the answer is
  // CellShown::line, and nothing otherwise. A missing cell (a short row) counts as null.
  // Numbers print as integers, else with six decimals, else (beyond a double) as received;
  // texts between single quotes; time stamps in the local layout, to the second; anything
  // else in its generic form. Sets `fault` when there is one to log (a time that is not a
  // 64-bit integer, a time cell that is not a number, a number beyond a double), and leaves
  // it alone otherwise.
  CellShown format(std::string& out, json::Cell cell, CellColumn column, CellFault& fault);

 private:
  bool disableNil_;
  LocalTimeFormatter times_;
};

}  // namespace korq
