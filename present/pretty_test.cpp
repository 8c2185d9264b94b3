/*
 * Checks what prettyShow prints, counts, learns and logs for results given as JSON, and how
 * parseJsonNumber converts. Most tests go through the helper pretty, which wraps one result in a
 * reply, reads it and prints it with the fixture's context. The expected texts are exact, so
 * padding, numbering and line order are all pinned. One-column series print as a plain list, the
 * others as numbered blocks.
 */
#include <gtest/gtest.h>

#include "tests/support/view_fixture.h"

namespace korq {
namespace {

using testing::red;

struct Shown {
  std::string out;
  long long rows;
};

Shown pretty(testing::ViewFixture& f, const std::string& result) {
  QueryReply reply;
  auto read = readQueryReply("{\"content\":[" + result + "]}", reply);
  EXPECT_TRUE(read.ok()) << read.error();
  // The call has to come before take: the Printer inside prettyShow flushes its last text when it
  // is destroyed on return, and only then is the output complete.
  long long n = prettyShow(f.ctx, reply.content->at(0));
  return {f.take(), n};
}

TEST(PrettyShow, TheCpuExampleBlock) {
  testing::ViewFixture f;
  // The widest name is usage, 5 bytes, so host, time and mode are padded by one space. The host
  // column gets no line of its own because the tag line already shows it, and 86400000
  // milliseconds is exactly one day after the epoch.
  auto s = pretty(f, R"({"series":[{"name":"cpu","tags":{"host":"web1"},
      "columns":["time","usage","host","mode"],"values":[[86400000,12.5,"web1","idle"]]}]})");
  EXPECT_EQ(s.out,
            "-----------------[ 1.cpu ]-----------------\n"
            " host# web1\n"
            " time 1970-01-02 00:00:00 +0000 UTC\n"
            "usage 12.500000\n"
            " mode 'idle'\n");
  EXPECT_EQ(s.rows, 1);
  EXPECT_EQ(f.learned, (std::vector<std::string>{"host", "time", "usage", "mode"}));
  EXPECT_EQ(f.learnedDescs, (std::vector<std::string>{"tag key", "column of cpu", "column of cpu",
                                                      "column of cpu"}));
}

// Where a name was seen, for the completion menu: a value of a one-column series, a column of
// a series without a name.
TEST(PrettyShow, LearnedNamesSayWhereTheyWereSeen) {
  testing::ViewFixture f;
  // The second series needs two columns: with one it would be printed as a list, which learns
  // string values and not the column name.
  pretty(f, R"({"series":[{"name":"measurements","columns":["name"],"values":[["cpu"],["mem"]]},
      {"columns":["a","b"],"values":[[1,2]]}]})");
  EXPECT_EQ(f.learned, (std::vector<std::string>{"cpu", "mem", "a", "b"}));
  EXPECT_EQ(f.learnedDescs, (std::vector<std::string>{"value in measurements",
                                                      "value in measurements", "column",
                                                      "column"}));
}

// Output stopped while a result prints (Ctrl+C): the printer stops at its next row.
TEST(PrettyShow, StopsAtTheNextRowWhenOutputStops) {
  struct Case {
    std::string result;
    std::size_t stopAfter;  // learned names
    long long rows;
    std::size_t learned;  // all names of the row being printed
  } cases[] = {
      {R"({"series":[{"name":"n","columns":["v"],"values":[["a"],["b"],["c"],["d"],["e"]]},
                     {"name":"m","columns":["v"],"values":[["f"]]}]})",
       3, 3, 3},
      {R"({"series":[{"name":"n","columns":["v","w"],"values":[[1,2],[3,4],[5,6]]}]})", 1, 1, 2},
  };
  // A row in progress is finished and counted. In the first case learning "c" stops the output,
  // yet c is the third row counted; the loop then ends before "d", and prettyShow ends before
  // series m. In the second, learning v stops it during row 1, but w of that row is still learned,
  // giving one row and two names.
  for (const auto& c : cases) {
    testing::ViewFixture f;
    f.ctx.learnName = [&](std::string_view n, std::string_view) {
      f.learned.emplace_back(n);
      if (f.learned.size() == c.stopAfter) f.sink.stopOutput();
    };
    auto s = pretty(f, c.result);
    EXPECT_EQ(s.rows, c.rows) << c.result;
    EXPECT_EQ(f.learned.size(), c.learned) << c.result;
  }
}

TEST(PrettyShow, CellKindsAndNumberForms) {
  testing::ViewFixture f;
  // 42 stays an integer while 42.0 gets six decimals. 9223372036854775808 is one more than the
  // largest 64-bit integer, so it is shown as a double. 1E400 is too large for a double as well:
  // it is shown as received, with a warning. The keys of the map come out sorted, a before z, and
  // -0 becomes 0.
  auto s = pretty(f, R"({"series":[{"columns":["a","b","c","d","e","f","g","h","i","j","k"],
      "values":[[42,42.0,12.5,9223372036854775808,"idle",true,null,[1,"x",null],
                 {"z":1,"a":{"k":[]}},-0,1E400]]}]})");
  EXPECT_EQ(s.out,
            "-----------------[ 1. ]-----------------\n"
            "a 42\n"
            "b 42.000000\n"
            "c 12.500000\n"
            "d 9223372036854775808.000000\n"
            "e 'idle'\n"
            "f true\n"
            "g <nil>\n"
            "h [1 x <nil>]\n"
            "i map[a:map[k:[]] z:1]\n"
            "j 0\n"
            "k 1E400\n");
  EXPECT_EQ(f.log.lines(), (std::vector<std::string>{
                               "WARN\tstrconv.ParseFloat: parsing \"1E400\": value out of range"}));
}

TEST(PrettyShow, OneColumnSeries) {
  testing::ViewFixture f;
  // A list prints strings without quotes and numbers as written, so 1.50 keeps its zero, and takes
  // just the first cell of each row.
  auto s = pretty(f, R"({"series":[{"name":"cpu","columns":["v"],"values":[["a"],[],["b"],null]},
      {"columns":["n"],"values":[[1.50],[7,"ignored"]]}]})");
  EXPECT_EQ(s.out,
            "cpu\n-------------------\na\nb\n"
            "<unknown>\n-------------------\n1.50\n7\n");
  // Two rows from each series: the empty row and the null one are neither printed nor counted.
  EXPECT_EQ(s.rows, 4);
  // Only strings are learned from a list; 1.50 and 7 are not.
  EXPECT_EQ(f.learned, (std::vector<std::string>{"a", "b"}));
}

TEST(PrettyShow, RowNumbersRunOnAndWidthCountsBytes) {
  testing::ViewFixture f;
  // The widest name is the tag key "région" (7 bytes, 6 characters): it gets one space less.
  auto s = pretty(f, R"({"series":[{"name":"one","columns":["v"],"values":[["x"],["y"],["z"]]},
      {"name":"m","tags":{"région":"eu"},"columns":["ab","Time"],"values":[[1,"t"],[2,"u"]]}]})");
  // The list's three rows move the counter on, so the first block is number 4. Time with a capital
  // is not the time column: its cells are shown as ordinary strings and nothing is parsed.
  EXPECT_EQ(s.out,
            "one\n-------------------\nx\ny\nz\n"
            "-----------------[ 4.m ]-----------------\n"
            " région# eu\n"
            "     ab 1\n"
            "   Time 't'\n"
            "-----------------[ 5.m ]-----------------\n"
            " région# eu\n"
            "     ab 2\n"
            "   Time 'u'\n");
  EXPECT_EQ(s.rows, 5);
}

// Names are shown escaped and the field fits the escaped form; a repeated tag key keeps its
// first place and its last value; names are learned as received.
TEST(PrettyShow, EscapedNamesAndARepeatedTagKey) {
  testing::ViewFixture f;
  auto s = pretty(f, R"({"series":[{"name":"e\u001bx","tags":{"host":"h1","k\u0007":"v","host":"h2"},
      "columns":["a\u001b","host"],"values":[[1,"h"]]}]})");
  // The escaped column name a\x1b is 5 characters wide and sets the field, so host gets one space
  // and k\a, 3 characters, gets two.
  EXPECT_EQ(s.out,
            "-----------------[ 1.e\\x1bx ]-----------------\n"
            " host# h2\n"
            "  k\\a# v\n"
            "a\\x1b 1\n");
  EXPECT_EQ(f.learned, (std::vector<std::string>{"host", "k\a", "a\x1b"}));
}

TEST(PrettyShow, TimeColumn) {
  testing::ViewFixture f;
  auto s = pretty(f, R"({"series":[{"columns":["time","v"],
      "values":[[1999,1],[1000,2],[-1500,3],[1.5e12,4],["noon",5],[null,6]]}]})");
  // Both 1999 and 1000 give this line, since milliseconds are cut to whole seconds. The cut goes
  // towards zero: -1500 becomes one second before the epoch, 23:59:59, not two.
  const std::string one = "time 1970-01-01 00:00:01 +0000 UTC\n";
  // Cells that are not whole numbers still get a line. 1.5e12 is kept as written, and a null is
  // quoted here, unlike the bare <nil> of an ordinary column.
  EXPECT_EQ(s.out, "-----------------[ 1. ]-----------------\n" + one +
                       "   v 1\n"
                       "-----------------[ 2. ]-----------------\n" +
                       one +
                       "   v 2\n"
                       "-----------------[ 3. ]-----------------\n"
                       "time 1969-12-31 23:59:59 +0000 UTC\n   v 3\n"
                       "-----------------[ 4. ]-----------------\ntime 1.5e12\n   v 4\n"
                       "-----------------[ 5. ]-----------------\ntime 'noon'\n   v 5\n"
                       "-----------------[ 6. ]-----------------\ntime '<nil>'\n   v 6\n");
  EXPECT_EQ(f.log.lines(),
            (std::vector<std::string>{
                "ERROR\tparse time failed: strconv.ParseInt: parsing \"1.5e12\": invalid syntax",
                "ERROR\tinvalid time: noon", "ERROR\tinvalid time: <nil>"}));
}

// A cell's fault is logged after every line before that cell's line and before it.
TEST(PrettyShow, FaultLinesComeBetweenTheLinesAroundThem) {
  testing::ViewFixture f;
  const log::Logger log = f.logIntoConsole();
  // Built by hand so that log lines land in the same output as the rows; the empty last member
  // means no names are learned.
  ViewContext ctx{f.settings, f.sink, log, {}};
  QueryReply reply;
  ASSERT_TRUE(readQueryReply(R"({"content":[{"series":[{"columns":["time","v"],
      "values":[[1.5e12,1],["noon",2],[1000,1E400]]}]}]})",
                             reply));
  prettyShow(ctx, reply.content->at(0));
  // Printer::logAt gives this order: it cuts the buffer where the cell's line starts, flushes what
  // is before, logs, and puts the line back. In block 3 the time line is therefore already out
  // when the fault of v is logged.
  EXPECT_EQ(f.take(),
            "-----------------[ 1. ]-----------------\n"
            "<log>parse time failed: strconv.ParseInt: parsing \"1.5e12\": invalid syntax\n"
            "time 1.5e12\n"
            "   v 1\n"
            "-----------------[ 2. ]-----------------\n"
            "<log>invalid time: noon\n"
            "time 'noon'\n"
            "   v 2\n"
            "-----------------[ 3. ]-----------------\n"
            "time 1970-01-01 00:00:01 +0000 UTC\n"
            "<log>strconv.ParseFloat: parsing \"1E400\": value out of range\n"
            "   v 1E400\n");
}

TEST(PrettyShow, DisableNilShortRowsTagColumnsAndEmptySeries) {
  testing::ViewFixture f;
  f.settings.disableNil = true;
  auto s = pretty(f, R"({"series":[{"name":"s","tags":{"host":"h"},"columns":["host","a","b"],
      "values":[["h",null,1],["h"]]},{"name":"empty","columns":["x","y"],"values":[]},
      {"name":"nocols","tags":{"k":"v"},"values":[[1]]}]})");
  // Row 1 loses its null a. Row 2 is short, its absent cells count as nulls, and only the tag line
  // is left. The empty series takes no number, so nocols is block 3; having no columns, it shows
  // its tag and none of its values.
  EXPECT_EQ(s.out,
            "-----------------[ 1.s ]-----------------\n"
            "host# h\n"
            "   b 1\n"
            "-----------------[ 2.s ]-----------------\n"
            "host# h\n"
            "-----------------[ 3.nocols ]-----------------\n"
            "k# v\n");
  EXPECT_EQ(s.rows, 3);
  // Column a is missing because a name is learned only once one of its cells is shown.
  EXPECT_EQ(f.learned, (std::vector<std::string>{"host", "b", "k"}));

  f.settings.disableNil = false;
  s = pretty(f, R"({"series":[{"columns":["a","b"],"values":[[1]]}]})");
  // With nulls shown again, the cell absent from the short row prints as <nil>.
  EXPECT_EQ(s.out, "-----------------[ 1. ]-----------------\na 1\nb <nil>\n");
}

TEST(PrettyShow, NoSeriesIsNoData) {
  // A missing, a null and an empty series list all end in the same red line.
  for (const char* r : {"{}", R"({"series":null})", R"({"series":[]})"}) {
    testing::ViewFixture f;
    auto s = pretty(f, r);
    EXPECT_EQ(s.out, red("no data\n")) << r;
    EXPECT_EQ(s.rows, 0);
  }
}

TEST(ParseJsonNumber, IntegerThenDoubleThenLargest) {
  testing::CaptureLog log;
  EXPECT_EQ(parseJsonNumber("42", log.logger), 42.0);
  EXPECT_EQ(parseJsonNumber("9223372036854775808", log.logger), 9223372036854775808.0);
  EXPECT_EQ(parseJsonNumber("1.5e3", log.logger), 1500.0);
  // Out of range gives the largest double, positive whatever the sign of the text.
  EXPECT_EQ(parseJsonNumber("-1E400", log.logger), 1.7976931348623157e308);
  // Only the final failure is logged; falling back from integer to double for the two values
  // before it is silent.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"ERROR\tparse json number -1E400 failed: strconv.ParseFloat: "
                                      "parsing \"-1E400\": value out of range"}));
}

}  // namespace
}  // namespace korq
