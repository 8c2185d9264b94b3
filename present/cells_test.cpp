#include "present/cells.h"

#include <gtest/gtest.h>

namespace korq {
namespace {

constexpr auto plain = CellColumn::plain;
constexpr auto tag = CellColumn::tag;
constexpr auto time = CellColumn::time;
constexpr auto line = CellShown::line;
constexpr auto tagLine = CellShown::tagLine;
constexpr auto none = CellShown::none;

TEST(CellFormatter, EveryKindOfCellInEveryKindOfColumn) {
  struct Case {
    const char* cell;  // JSON text; nullptr for a cell missing from a short row
    CellColumn column;
    bool disableNil;
    CellShown shown;
    std::string text;   // appended
    std::string fault;  // "LEVEL\tmessage", or empty
  } cases[] = {
      // Numbers: an integer as is, else six decimals, else (beyond a double) as received.
      {"42", plain, false, line, "42", ""},
      {"-0", plain, false, line, "0", ""},
      {"-9223372036854775808", plain, false, line, "-9223372036854775808", ""},
      {"42.0", plain, false, line, "42.000000", ""},
      {"12.5", plain, false, line, "12.500000", ""},
      {"-0.0000005", plain, false, line, "-0.000000", ""},
      {"1.5e3", plain, false, line, "1500.000000", ""},
      {"9223372036854775808", plain, false, line, "9223372036854775808.000000", ""},
      {"1E400", plain, false, line, "1E400",
       "WARN\tstrconv.ParseFloat: parsing \"1E400\": value out of range"},
      {"-1e400", plain, false, line, "-1e400",
       "WARN\tstrconv.ParseFloat: parsing \"-1e400\": value out of range"},
      // Texts between single quotes, control characters escaped.
      {R"("idle")", plain, false, line, "'idle'", ""},
      {R"("")", plain, false, line, "''", ""},
      {R"("a\u001b[2Jb")", plain, false, line, "'a\\x1b[2Jb'", ""},
      {R"("l'été")", plain, false, line, "'l'été'", ""},
      // The generic form of everything else.
      {"true", plain, false, line, "true", ""},
      {"false", plain, false, line, "false", ""},
      {R"([1,"x",null,[]])", plain, false, line, "[1 x <nil> []]", ""},
      {R"({"z":1,"a":{"k":[]},"m":"\u0007"})", plain, false, line, "map[a:map[k:[]] m:\\a z:1]",
       ""},
      // Null and a missing cell: "<nil>", or left out under disableNil.
      {"null", plain, false, line, "<nil>", ""},
      {nullptr, plain, false, line, "<nil>", ""},
      {"null", plain, true, none, "", ""},
      {nullptr, plain, true, none, "", ""},
      {"0", plain, true, line, "0", ""},
      // A tag column: the tag line shows it, unless it is a null left out.
      {R"("web1")", tag, false, tagLine, "", ""},
      {"12", tag, true, tagLine, "", ""},
      {"null", tag, false, tagLine, "", ""},
      {"null", tag, true, none, "", ""},
      // A time column: whole seconds of milliseconds, fraction dropped toward zero.
      {"86400000", time, false, line, "1970-01-02 00:00:00 +0000 UTC", ""},
      {"1999", time, false, line, "1970-01-01 00:00:01 +0000 UTC", ""},
      {"-1500", time, false, line, "1969-12-31 23:59:59 +0000 UTC", ""},
      // A number that is no whole count of milliseconds: logged, and shown as received.
      {"1.5e12", time, false, line, "1.5e12",
       "ERROR\tparse time failed: strconv.ParseInt: parsing \"1.5e12\": invalid syntax"},
      {"1e999", time, false, line, "1e999",
       "ERROR\tparse time failed: strconv.ParseInt: parsing \"1e999\": invalid syntax"},
      {"1000.0", time, false, line, "1000.0",
       "ERROR\tparse time failed: strconv.ParseInt: parsing \"1000.0\": invalid syntax"},
      {"9223372036854775808", time, false, line, "9223372036854775808",
       "ERROR\tparse time failed: strconv.ParseInt: parsing \"9223372036854775808\": value out "
       "of range"},
      {R"("noon")", time, false, line, "'noon'", "ERROR\tinvalid time: noon"},
      {"true", time, false, line, "'true'", "ERROR\tinvalid time: true"},
      {R"([1,{"b":2}])", time, false, line, "'[1 map[b:2]]'", "ERROR\tinvalid time: [1 map[b:2]]"},
      {"null", time, false, line, "'<nil>'", "ERROR\tinvalid time: <nil>"},
      {nullptr, time, false, line, "'<nil>'", "ERROR\tinvalid time: <nil>"},
      {"null", time, true, none, "", ""},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.cell ? c.cell : "(missing)") + " in a " +
                             (c.column == plain ? "plain" : c.column == tag ? "tag" : "time") +
                             " column" + (c.disableNil ? ", disableNil" : "");
    json::Document doc;
    json::Cell cell;
    if (c.cell) {
      ASSERT_TRUE(doc.parse(c.cell, json::Mode::exactlyOne)) << name;
      cell = doc.root();
    }
    CellFormatter format(c.disableNil);
    std::string out = "name ";
    CellFault fault;
    EXPECT_EQ(format.format(out, cell, c.column, fault), c.shown) << name;
    EXPECT_EQ(out, "name " + c.text) << name;
    const std::string logged =
        fault.message.empty() ? "" : std::string(log::levelName(fault.level)) + "\t" + fault.message;
    EXPECT_EQ(logged, c.fault) << name;
  }
}

// A table cell: numbers as received, texts escaped without quotes, null as "<nil>" or empty,
// tag columns like any other; always shown.
TEST(CellFormatter, TableStyle) {
  struct Case {
    const char* cell;  // JSON text; nullptr for a cell missing from a short row
    CellColumn column;
    bool disableNil;
    std::string text;
    std::string fault;
  } cases[] = {
      {"1.50", plain, false, "1.50", ""},
      {"1E400", plain, false, "1E400", ""},
      {"-0", plain, false, "-0", ""},
      {R"("a\u001b[2J")", plain, false, "a\\x1b[2J", ""},
      {R"("web1")", tag, false, "web1", ""},
      {"true", plain, false, "true", ""},
      {R"([1,"x",null])", plain, false, "[1 x <nil>]", ""},
      {"null", plain, false, "<nil>", ""},
      {nullptr, plain, false, "<nil>", ""},
      {"null", plain, true, "", ""},
      {nullptr, tag, true, "", ""},
      {"86400000", time, false, "1970-01-02 00:00:00 +0000 UTC", ""},
      {"1.5e12", time, false, "1.5e12",
       "ERROR\tparse time failed: strconv.ParseInt: parsing \"1.5e12\": invalid syntax"},
      {R"("noon")", time, false, "noon", "ERROR\tinvalid time: noon"},
      {"null", time, false, "<nil>", ""},
      {"null", time, true, "", ""},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.cell ? c.cell : "(missing)") +
                             (c.column == time ? " as a time" : "") +
                             (c.disableNil ? ", disableNil" : "");
    json::Document doc;
    json::Cell cell;
    if (c.cell) {
      ASSERT_TRUE(doc.parse(c.cell, json::Mode::exactlyOne)) << name;
      cell = doc.root();
    }
    CellFormatter format(c.disableNil, CellStyle::table);
    std::string out;
    CellFault fault;
    EXPECT_EQ(format.format(out, cell, c.column, fault), line) << name;
    EXPECT_EQ(out, c.text) << name;
    const std::string logged =
        fault.message.empty() ? "" : std::string(log::levelName(fault.level)) + "\t" + fault.message;
    EXPECT_EQ(logged, c.fault) << name;
  }
}

}  // namespace
}  // namespace korq
