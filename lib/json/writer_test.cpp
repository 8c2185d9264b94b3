/*
 * Checks the writer by comparing whole output strings, so a change in spacing, escaping or member
 * order shows up as a failure. One sample record goes through the indented, the compact and the
 * flushing writer, which ties the three together. Other tests parse a document first and write its
 * cells back, in both object orders and both number modes. Failures are checked through the exact
 * message in error().
 */
#include "lib/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korq::json {
namespace {

// Uses EXPECT because ASSERT macros need a function returning void; after a failed parse the test
// goes on with whatever the document holds.
Document mustParse(const std::string& body) {
  Document doc;
  auto parsed = doc.parse(body, Mode::exactlyOne);
  EXPECT_TRUE(parsed.ok()) << parsed.error();
  return doc;
}

TEST(Writer, DoubleFormatting) {
  // Values sit on both sides of each switch of form: 0.000001 is plain and 1e-7 is not, 1e20 is
  // plain and 1e21 is not. Negative zero must keep its sign.
  const std::pair<double, std::string> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {100, "100"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {123456789, "123456789"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1.2345e-10, "1.2345e-10"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1e100, "1e+100"},
      {0.1 + 0.2, "0.30000000000000004"},
      {12345678901234567890.0, "12345678901234567000"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& [value, expected] : cases) {
    std::string out;
    Writer w(&out);
    w.floating(value);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(out, expected);
  }
  // The sign of an infinity must show in the message, while NaN has none.
  const std::pair<double, std::string> unsupported[] = {
      {std::nan(""), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const auto& [value, message] : unsupported) {
    std::string out;
    Writer w(&out);
    w.floating(value);
    EXPECT_EQ(w.error(), message);
  }
}

// A record written member by member, the way callers write theirs.
void writeSample(Writer& w) {
  // Listed with zone first, but std::map sorts by name, so host comes out first.
  std::optional<std::map<std::string, std::string>> tags =
      std::map<std::string, std::string>{{"zone", "b"}, {"host", "<web1>"}};
  std::vector<std::string> columns = {"time", "usage"};
  std::optional<std::vector<std::string>> missing;
  w.beginObject();
  w.textMember("name", "cpu");
  w.key("tags").dictionary(tags, writeText);
  w.key("columns").list(columns, writeText);
  w.key("values").beginArray();
  // 12.50 is passed as text and must keep its last zero, which a trip through a double would lose.
  w.beginArray().integer(1700000000000).number("12.50").null().boolean(true).endArray();
  w.beginArray().endArray();
  w.endArray();
  w.key("empty").beginObject().endObject();
  w.key("missing").list(missing, writeText);
  w.key("none").list(std::vector<std::string>{}, writeText);
  // This member and the next are empty and leave no trace in the output. The count after them is
  // zero as well but uses the default Omit::never, so it is written.
  w.textMember("raw_query", "", Omit::whenEmpty);
  w.boolMember("partial", false, Omit::whenEmpty);
  w.intMember("count", 0);
  w.endObject();
}

TEST(Writer, IndentedLayout) {
  std::string out;
  Writer w(&out, Layout::indented);
  writeSample(w);
  // This writer has no flush function, so finish() leaves the text in out and only reports ok().
  EXPECT_TRUE(w.finish());
  EXPECT_EQ(out, R"({
    "name": "cpu",
    "tags": {
        "host": "\u003cweb1\u003e",
        "zone": "b"
    },
    "columns": [
        "time",
        "usage"
    ],
    "values": [
        [
            1700000000000,
            12.50,
            null,
            true
        ],
        []
    ],
    "empty": {},
    "missing": null,
    "none": [],
    "count": 0
})");
}

TEST(Writer, CompactLayout) {
  std::string out;
  Writer w(&out);
  writeSample(w);
  EXPECT_EQ(out, R"({"name":"cpu","tags":{"host":"\u003cweb1\u003e","zone":"b"},"columns":["time",)"
                 R"("usage"],"values":[[1700000000000,12.50,null,true],[]],"empty":{},)"
                 R"("missing":null,"none":[],"count":0})");
  // A value outside any container gets no line break or indent, even in the indented layout.
  std::string scalar;
  Writer(&scalar, Layout::indented).string("top");
  EXPECT_EQ(scalar, R"("top")");
}

TEST(Writer, CellsAsRead) {
  // The name b appears twice and the names are out of order at both levels, so the two orders give
  // different texts. 1E400 is beyond a double and passes only because numbers are copied as text.
  Document doc = mustParse(
      R"({"b": 1.50, "a": {"d": [-0, 1E400], "c": {}}, "b": "\u00e9<", "n": 12345678901234567890})");
  std::string sorted, asRead, indented;
  Writer(&sorted).cell(doc.root());
  Writer(&asRead).cell(doc.root(), ObjectOrder::asRead);
  EXPECT_EQ(sorted,
            "{\"a\":{\"c\":{},\"d\":[-0,1E400]},\"b\":\"\xC3\xA9\\u003c\","
            "\"n\":12345678901234567890}");
  EXPECT_EQ(asRead,
            "{\"b\":1.50,\"a\":{\"d\":[-0,1E400],\"c\":{}},\"b\":\"\xC3\xA9\\u003c\","
            "\"n\":12345678901234567890}");
  // Indentation counts the writer's own open containers, not the depth of the cell in its
  // document, so the nested object starts at the left edge.
  Writer(&indented, Layout::indented).cell(doc.root().find("a"));
  EXPECT_EQ(indented, "{\n    \"c\": {},\n    \"d\": [\n        -0,\n        1E400\n    ]\n}");

  // A string read with invalid UTF-8 was replaced by U+FFFD on reading: written as itself.
  std::string replaced;
  // The temporary document lives until the end of the full expression, so its cell can still be
  // read while cell() runs.
  Writer(&replaced).cell(mustParse("\"a\xff\"").root());
  EXPECT_EQ(replaced, "\"a\xEF\xBF\xBD\"");
  std::string absent;
  Writer(&absent).cell(Cell());
  EXPECT_EQ(absent, "null");
}

TEST(Writer, CellNumbersAsDoubles) {
  // 1.50 and 1E2 lose their spelling and come back as 1.5 and 100; the big integer is rounded to
  // 17 digits and filled up with zeros.
  Document doc = mustParse(R"({"big": 12345678901234567890, "x": [1.50, -0, 1e-7, 1E2]})");
  std::string out;
  Writer w(&out);
  w.cell(doc.root(), ObjectOrder::byName, Numbers::asDouble);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(out, R"({"big":12345678901234567000,"x":[1.5,-0,1e-7,100]})");

  Document huge = mustParse(R"({"a": [1E400]})");
  std::string ignored;
  // Only the error is compared, as the text is unusable after a failure. The message quotes the
  // number as it was read.
  Writer failing(&ignored);
  failing.cell(huge.root(), ObjectOrder::byName, Numbers::asDouble);
  EXPECT_EQ(failing.error(), "json: number 1E400 is beyond the range of a double");
}

TEST(Writer, NumberTextIsChecked) {
  std::string out;
  Writer w(&out);
  // Only the syntax is checked, not the range, so 1E400 passes; 01 fails for its leading zero.
  w.beginArray().number("1.50").number("-0").number("1E400");
  EXPECT_TRUE(w.ok());
  w.number("01");
  EXPECT_EQ(w.error(), "json: invalid number literal \"01\"");
  w.number("NaN");
  EXPECT_EQ(w.error(), "json: invalid number literal \"01\"");  // the first failure stays
}

TEST(Writer, FlushHandsOverTheSameText) {
  std::string whole;
  {
    Writer w(&whole, Layout::indented);
    writeSample(w);
  }
  std::string buffer, flushed;
  int calls = 0;
  // With a limit of 16, the first flush comes right after the value "cpu", when the buffer holds
  // 19 bytes: brace, line break, four spaces, the quoted name, colon and space, and the quoted
  // value.
  Writer w(
      &buffer, Layout::indented,
      [&](std::string_view chunk) {
        flushed.append(chunk);
        ++calls;
      },
      16);
  writeSample(w);
  // Needed before the comparison: a tail shorter than 16 bytes would otherwise still be in the
  // buffer.
  EXPECT_TRUE(w.finish());
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(flushed, whole);
  // Shows that text left during the writing; flushing at finish() alone would give a single call.
  EXPECT_GT(calls, 5);
}

}  // namespace
}  // namespace korq::json
