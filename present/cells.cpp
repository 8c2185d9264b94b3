/*
 * Turns JSON cells into the text that row blocks and tables print. A block cell passes through a
 * chain of early returns in format, while the table style branches off at its top to
 * formatTableCell; both fall back on the recursive appendGeneric for kinds without a form of their
 * own. Text is appended to the caller's string, and problems go into the caller's fault while the
 * cell still gets printed.
 */
#include "present/cells.h"

#include <cstdint>

#include "present/numtext.h"
#include "util/visible.h"

namespace korq {
namespace {

using json::Cell;
using json::Kind;

bool looksInteger(std::string_view t) { return t.find_first_of(".eE") == std::string_view::npos; }

void setFault(CellFault& fault, log::Level level, std::string message) {
  fault.level = level;
  fault.message = std::move(message);
}

}  // namespace

// Recurses once per nesting level, so {"b":1,"a":[true,null]} becomes map[a:[true <nil>] b:1].
// Strings get no quotes here, so a text "<nil>" reads the same as a null.
void appendGeneric(std::string& out, const Cell& c) {
  if (!c) {
    out += "<nil>";
    return;
  }
  switch (c.kind()) {
    case Kind::null:
      out += "<nil>";
      return;
    case Kind::boolean:
      out += c.isTrue() ? "true" : "false";
      return;
    case Kind::number:
      out += c.text();
      return;
    case Kind::string:
      appendVisible(out, c.text());
      return;
    case Kind::array: {
      out += '[';
      bool first = true;
      for (Cell e : c.elements()) {
        if (!first) out += ' ';
        first = false;
        appendGeneric(out, e);
      }
      out += ']';
      return;
    }
    case Kind::object: {
      out += "map[";
      bool first = true;
      for (const json::Member& m : json::sortedMembers(c)) {
        if (!first) out += ' ';
        first = false;
        appendVisible(out, m.name);
        out += ':';
        appendGeneric(out, m.value);
      }
      out += ']';
      return;
    }
  }
}

// Applies the same test and the same division as appendTime, so a width measured here belongs to
// the stamp appended there.
std::optional<std::size_t> CellFormatter::timeColumns(Cell c) {
  std::int64_t ms = 0;
  if (c.kind() != Kind::number || !numberAsInt64(c.text(), &ms)) return std::nullopt;
  return times_.columns(ms / 1000);
}

std::optional<std::size_t> CellFormatter::appendTime(std::string& out, Cell c) {
  std::int64_t ms = 0;
  if (c.kind() != Kind::number || !numberAsInt64(c.text(), &ms)) return std::nullopt;
  return times_.appendColumns(out, ms / 1000);
}

CellShown CellFormatter::formatTableCell(std::string& out, Cell c, CellColumn column,
                                         CellFault& fault) {
  // Tested before the time column, so a null time raises no fault; under disableNil nothing is
  // appended, yet the cell still counts as shown.
  if (!c || c.isNull()) {
    if (!disableNil_) out += "<nil>";
    return CellShown::line;
  }
  if (column == CellColumn::time) {
    std::int64_t ms = 0;
    if (c.kind() == Kind::number && numberAsInt64(c.text(), &ms)) {
      times_.append(out, ms / 1000);
      return CellShown::line;
    }
    if (c.kind() == Kind::number) {
      setFault(fault, log::Level::error,
               "parse time failed: " +
                   conversionFailure("ParseInt", c.text(), looksInteger(c.text())));
      out += c.text();
      return CellShown::line;
    }
    // The string may already hold earlier cells; the offset lets the fault quote this cell's text
    // alone.
    const std::size_t from = out.size();
    appendGeneric(out, c);
    setFault(fault, log::Level::error, "invalid time: " + out.substr(from));
    return CellShown::line;
  }
  if (c.kind() == Kind::string) {
    appendVisible(out, c.text());
  } else {
    appendGeneric(out, c);  // numbers as received
  }
  return CellShown::line;
}

CellShown CellFormatter::format(std::string& out, Cell c, CellColumn column, CellFault& fault) {
  if (style_ == CellStyle::table) return formatTableCell(out, c, column, fault);
  const bool null = !c || c.isNull();
  // Comes before the tag test, so a null tag cell under disableNil yields none rather than
  // tagLine.
  if (null && disableNil_) return CellShown::none;
  if (column == CellColumn::tag) return CellShown::tagLine;
  if (column == CellColumn::time) {
    if (!null && c.kind() == Kind::number) {
      std::int64_t ms = 0;
      if (!numberAsInt64(c.text(), &ms)) {
        // Shown as received (a number's text is plain ASCII): the row keeps its time line.
        setFault(fault, log::Level::error,
                 "parse time failed: " +
                     conversionFailure("ParseInt", c.text(), looksInteger(c.text())));
        out += c.text();
        return CellShown::line;
      }
      times_.append(out, ms / 1000);
      return CellShown::line;
    }
    // A null gets here too when disableNil is off: it prints as '<nil>' in quotes and sets a
    // fault, unlike in a table.
    std::string generic;
    appendGeneric(generic, c);
    setFault(fault, log::Level::error, "invalid time: " + generic);
    out += '\'';
    out += generic;
    out += '\'';
    return CellShown::line;
  }
  if (null) {
    out += "<nil>";
    return CellShown::line;
  }
  switch (c.kind()) {
    case Kind::number: {
      const std::string_view text = c.text();
      std::int64_t i = 0;
      double d = 0;
      // Integers are tried first because a double would round large ones: 9007199254740993 keeps
      // its last digit. 1.5 takes the second branch and gives 1.500000; 1e400 fits neither and
      // stays as received.
      if (numberAsInt64(text, &i)) {
        appendInt64(out, i);
      } else if (numberAsDouble(text, &d)) {
        appendFixed6(out, d);
      } else {
        setFault(fault, log::Level::warn, conversionFailure("ParseFloat", text, true));
        out += text;  // beyond a double: the number as received
      }
      return CellShown::line;
    }
    case Kind::string:
      out += '\'';
      appendVisible(out, c.text());
      out += '\'';
      return CellShown::line;
    default:
      // Booleans, arrays and objects end here, without the quotes that a plain string gets.
      appendGeneric(out, c);
      return CellShown::line;
  }
}

}  // namespace korq
