/*
 * Checks record reading from body text to filled structs, and the exact messages when a kind or
 * value does not fit. The readers nest like the data: readReply hands list elements to readResult,
 * which hands its own to readRow, all sharing one Decoder, so an error deep inside carries the
 * whole member path. readBody parses and reads in one step for most cases; the name matching table
 * uses a small two-field record of its own.
 */
#include "lib/json/fields.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/json/writer.h"

namespace korq::json {
namespace {

// Records shaped like a query reply, read the way a client reads them.
struct Row {
  std::string Name;
  // The optional keeps a missing dictionary apart from an empty one; the same goes for the lists.
  std::optional<std::map<std::string, std::string>> Tags;
  std::optional<std::vector<std::string>> Columns;
  std::optional<std::vector<Cell>> Values;  // each row kept as a view
  bool Partial = false;
};

struct Result {
  std::optional<std::vector<Row>> Series;
  std::string RawQuery;
  std::int64_t Count = 0;
  double Ratio = 0;
};

struct Reply {
  std::string ErrorCode;
  std::optional<std::vector<Result>> Content;
  // Keeps whatever value the member has, unread, so it can be written out again later.
  Cell Extra;
};

void readRow(Decoder& d, Cell c, Row* out) {
  // Fields holds only a span of these names, so the array must outlive f. Each name passed to f
  // below must be spelled exactly as here, since the lookup by field ignores no case.
  static constexpr std::string_view kNames[] = {"name", "tags", "columns", "values", "partial"};
  Fields f(d, c, kNames, "seriesRow");
  f.text("name", &out->Name);
  f.dictionary("tags", &out->Tags, readText);
  f.list("columns", &out->Columns, readText);
  f.list("values", &out->Values, readCell);
  f.boolean("partial", &out->Partial);
}

void readResult(Decoder& d, Cell c, Result* out) {
  static constexpr std::string_view kNames[] = {"series", "raw_query", "count", "ratio"};
  Fields f(d, c, kNames, "queryResult");
  // Passing readRow as the element reader is what nests the records; "series" stays on the path
  // while the rows are read.
  f.list("series", &out->Series, readRow);
  f.text("raw_query", &out->RawQuery);
  f.int64("count", &out->Count);
  f.floating("ratio", &out->Ratio);
}

void readReply(Decoder& d, Cell c, Reply* out) {
  static constexpr std::string_view kNames[] = {"error_code", "content", "extra"};
  Fields f(d, c, kNames, "queryReply");
  f.text("error_code", &out->ErrorCode);
  f.list("content", &out->Content, readResult);
  f.cell("extra", &out->Extra);
}

// The cells in reply are views into the document, so doc is kept beside it for as long as reply is
// used.
struct Parsed {
  Document doc;
  Reply reply;
  std::string err;
  bool ok = false;
};

Parsed readBody(const std::string& body) {
  Parsed p;
  std::string err;
  // Parse and read failures both end up in p.err, with ok left false. Mode::firstValue lets a body
  // carry text after its value, as the nested record test does.
  if (!p.doc.parse(body, Mode::firstValue, &p.err)) return p;
  p.ok = read(p.doc.root(), &p.reply, readReply, &p.err);
  return p;
}

TEST(Fields, NestedRecordRead) {
  // "Content", "Series" and "COUNT" differ in case from the listed names and so go through the
  // second, case-blind match; "unknown" belongs to no field and is dropped.
  Parsed p = readBody(R"({
    "error_code": "",
    "Content": [
      {"Series": [{"name": "cpu", "tags": {"host": "web1", "zone": null},
                   "columns": ["time", "usage"],
                   "values": [[1700000000000, 1.50], [12345678901234567890, -0], []],
                   "partial": true, "unknown": {"x": 1}}],
       "raw_query": "{\"a\": 1}", "COUNT": 42, "ratio": 0.25},
      {"series": null},
      {"series": []},
      {}
    ],
    "extra": {"b": 2, "a": 1}
  } trailing)");
  ASSERT_TRUE(p.ok) << p.err;
  // The fatal checks come before each dereference or index that relies on them, so a failed read
  // ends the test instead of touching an empty optional.
  ASSERT_TRUE(p.reply.Content);
  const std::vector<Result>& content = *p.reply.Content;
  ASSERT_EQ(content.size(), 4u);
  ASSERT_TRUE(content[0].Series);
  const Row& row = content[0].Series->at(0);
  EXPECT_EQ(row.Name, "cpu");
  // The null zone still gets an entry: readText leaves the fresh item as it is, and that empty
  // string is stored.
  EXPECT_EQ(*row.Tags, (std::map<std::string, std::string>{{"host", "web1"}, {"zone", ""}}));
  EXPECT_EQ(*row.Columns, (std::vector<std::string>{"time", "usage"}));
  EXPECT_TRUE(row.Partial);
  ASSERT_EQ(row.Values->size(), 3u);
  std::string values;
  Writer(&values).list(row.Values, writeCell);
  // Numbers come back with their own text, not through a double: 1.50 keeps its zero, -0 its sign,
  // and 12345678901234567890, too big for an int64, all its digits.
  EXPECT_EQ(values, "[[1700000000000,1.50],[12345678901234567890,-0],[]]");
  EXPECT_EQ(content[0].RawQuery, R"({"a": 1})");
  EXPECT_EQ(content[0].Count, 42);
  EXPECT_EQ(content[0].Ratio, 0.25);
  // Absent or null: missing; [] stays an empty list.
  EXPECT_FALSE(content[1].Series);
  ASSERT_TRUE(content[2].Series);
  EXPECT_TRUE(content[2].Series->empty());
  EXPECT_FALSE(content[3].Series);

  std::string extra;
  Writer(&extra).cell(p.reply.Extra);
  // The body has b before a; the writer puts the names in order.
  EXPECT_EQ(extra, R"({"a":1,"b":2})");

  Parsed empty = readBody(R"({"content": null})");
  ASSERT_TRUE(empty.ok);
  EXPECT_FALSE(empty.reply.Content);
  // No member was bound to "extra", so the cell is still the default one, which is not valid.
  EXPECT_FALSE(empty.reply.Extra.valid());
}

TEST(Fields, WrongKindFailsTheWholeRead) {
  // Paths name members only: list positions and dictionary keys are never pushed, so a bad value
  // under "host" is reported at content.series.tags. 9223372036854775808 is one more than the
  // largest int64. In the last case both members are wrong, and error_code wins because readReply
  // reads it first.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"content": [{"series": [{"tags": {"host": 1}}]}]})",
       "json: cannot unmarshal number into field content.series.tags of type string"},
      {R"({"content": {}})", "json: cannot unmarshal object into field content of type array"},
      {R"({"content": ["x"]})",
       "json: cannot unmarshal string into field content of type queryResult"},
      {R"({"content": [{"series": [{"tags": []}]}]})",
       "json: cannot unmarshal array into field content.series.tags of type object"},
      {R"({"content": [{"series": [{"name": "a", "partial": "yes"}]}]})",
       "json: cannot unmarshal string into field content.series.partial of type bool"},
      {R"({"content": [{"count": 1.5}]})",
       "json: cannot unmarshal number 1.5 into field content.count of type int64"},
      {R"({"content": [{"count": 9223372036854775808}]})",
       "json: cannot unmarshal number 9223372036854775808 into field content.count of type "
       "int64"},
      {R"({"content": [{"ratio": 1E400}]})",
       "json: cannot unmarshal number 1E400 into field content.ratio of type double"},
      {R"({"error_code": 7})",
       "json: cannot unmarshal number into field error_code of type string"},
      {R"([1, 2])", "json: cannot unmarshal array into value of type queryReply"},
      // The first failure is kept.
      {R"({"error_code": true, "content": 1})",
       "json: cannot unmarshal bool into field error_code of type string"},
  };
  for (const auto& [body, message] : cases) {
    Parsed p = readBody(body);
    EXPECT_FALSE(p.ok) << body;
    EXPECT_EQ(p.err, message) << body;
  }
}

TEST(Fields, NameMatching) {
  struct Both {
    std::string lower, upper;
  };
  auto readBoth = [](Decoder& d, Cell c, Both* out) {
    // The order matters: a member that matches neither name exactly goes to "name", the first
    // listed.
    static constexpr std::string_view kNames[] = {"name", "Name"};
    Fields f(d, c, kNames, "both");
    f.text("name", &out->lower);
    f.text("Name", &out->upper);
  };
  struct Case {
    std::string body;
    std::string lower, upper;
  };
  // In the third case "Name" matches exactly and fills upper, while "nAmE" matches only without
  // regard to case and falls to lower.
  const Case cases[] = {
      {R"({"name": "a", "Name": "b"})", "a", "b"},  // each exact name to its own field
      {R"({"NAME": "a"})", "a", ""},                // no exact match: the first listed field
      {R"({"Name": "b", "nAmE": "c"})", "c", "b"},
      {R"({"name": "a", "NAME": "z"})", "z", ""},   // several members for one field: the last
      {R"({"name": "a", "name": null})", "a", ""},  // null leaves a text as it is
      {R"({"nam": "x", "names": "y"})", "", ""},
  };
  for (const auto& c : cases) {
    Document doc;
    std::string err;
    ASSERT_TRUE(doc.parse(c.body, Mode::exactlyOne, &err)) << err;
    // A fresh record for each case, so that a field no member reaches is seen as empty.
    Both out;
    ASSERT_TRUE(read(doc.root(), &out, readBoth, &err)) << err;
    EXPECT_EQ(out.lower, c.lower) << c.body;
    EXPECT_EQ(out.upper, c.upper) << c.body;
  }

  // Lists become missing on null; dictionaries merge.
  Parsed p = readBody(R"({"content": [{"series": [
      {"columns": ["a"], "COLUMNS": null, "tags": {"a": "1", "b": "2"}, "Tags": {"b": "3"}}]}]})");
  ASSERT_TRUE(p.ok) << p.err;
  const Row& row = p.reply.Content->at(0).Series->at(0);
  // "COLUMNS" binds to the same field after "columns", so its null resets the list already read.
  EXPECT_FALSE(row.Columns);
  // The second dictionary replaces b and keeps a, because readDictionary creates a new map only
  // when none is there.
  EXPECT_EQ(*row.Tags, (std::map<std::string, std::string>{{"a", "1"}, {"b", "3"}}));
}

}  // namespace
}  // namespace korq::json
