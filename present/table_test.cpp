#include <gtest/gtest.h>

#include "tests/support/view_fixture.h"

namespace korq {
namespace {

using testing::red;

struct Shown {
  std::string out;
  long long rows;
};

Shown table(testing::ViewFixture& f, const std::string& result) {
  QueryReply reply;
  auto read = readQueryReply("{\"content\":[" + result + "]}", reply);
  EXPECT_TRUE(read.ok()) << read.error();
  long long n = tableShow(f.ctx, reply.content->at(0));
  return {f.take(), n};
}

const std::string kCpu = R"({"series":[{"name":"cpu","tags":{"host":"web1","region":"eu"},
    "columns":["time","usage","host","mode"],
    "values":[[86400000,12.5,"web1","idle"],[86460000,7,"web1","user"]]}]})";

// The title with the tags, a header of the column names, one line per row; numbers (and the
// names of number columns) right-aligned, everything else left-aligned; a column named like a
// tag key is a column like any other.
TEST(TableShow, BoxLinesAndAsciiLines) {
  struct Case {
    bool boxLines;
    std::string out;
  } cases[] = {
      {false,
       "cpu host=web1 region=eu\n"
       "+-------------------------------+-------+------+------+\n"
       "| time                          | usage | host | mode |\n"
       "+-------------------------------+-------+------+------+\n"
       "| 1970-01-02 00:00:00 +0000 UTC |  12.5 | web1 | idle |\n"
       "| 1970-01-02 00:01:00 +0000 UTC |     7 | web1 | user |\n"
       "+-------------------------------+-------+------+------+\n"},
      {true,
       "cpu host=web1 region=eu\n"
       "┌───────────────────────────────┬───────┬──────┬──────┐\n"
       "│ time                          │ usage │ host │ mode │\n"
       "├───────────────────────────────┼───────┼──────┼──────┤\n"
       "│ 1970-01-02 00:00:00 +0000 UTC │  12.5 │ web1 │ idle │\n"
       "│ 1970-01-02 00:01:00 +0000 UTC │     7 │ web1 │ user │\n"
       "└───────────────────────────────┴───────┴──────┴──────┘\n"},
  };
  for (const Case& c : cases) {
    testing::ViewFixture f;
    f.settings.boxLines = c.boxLines;
    auto s = table(f, kCpu);
    EXPECT_EQ(s.out, c.out);
    EXPECT_EQ(s.rows, 2);
    EXPECT_EQ(f.learned, (std::vector<std::string>{"host", "region", "time", "usage", "mode"}));
    EXPECT_TRUE(f.log.lines().empty());
  }
}

// Each kind of cell as the table shows it, a column of one row per cell; widths in terminal
// columns.
TEST(TableShow, CellsAsReceivedAndWidthsInColumns) {
  struct Case {
    std::string rows;  // the values of a series "n" with the one column "v"
    bool disableNil;
    std::string table;  // without the title
  } cases[] = {
      // Numbers exactly as received, right-aligned; a column of numbers has its name on the
      // right.
      {R"([[1.50],[-0],[1E400],[12345678901234567890]])", false,
       "+----------------------+\n"
       "|                    v |\n"
       "+----------------------+\n"
       "|                 1.50 |\n"
       "|                   -0 |\n"
       "|                1E400 |\n"
       "| 12345678901234567890 |\n"
       "+----------------------+\n"},
      // Texts escaped and left-aligned; with a text in it the column's name is on the left.
      {R"([["a\u001b[2J\nb"],[1]])", false,
       "+-------------+\n"
       "| v           |\n"
       "+-------------+\n"
       "| a\\x1b[2J\\nb |\n"
       "|           1 |\n"
       "+-------------+\n"},
      // Null as <nil>, or empty under disable_nil; a row without cells reads as null.
      {R"([[null],[],[2]])", false,
       "+-------+\n"
       "|     v |\n"
       "+-------+\n"
       "| <nil> |\n"
       "| <nil> |\n"
       "|     2 |\n"
       "+-------+\n"},
      {R"([[null],[2]])", true,
       "+---+\n"
       "| v |\n"
       "+---+\n"
       "|   |\n"
       "| 2 |\n"
       "+---+\n"},
      // Everything else in its generic form.
      {R"([[true],[[1,"x",null]],[{"b":1,"a":"\u0007"}]])", false,
       "+---------------+\n"
       "| v             |\n"
       "+---------------+\n"
       "| true          |\n"
       "| [1 x <nil>]   |\n"
       "| map[a:\\a b:1] |\n"
       "+---------------+\n"},
      // Wide characters take two columns, combining marks none.
      {R"([["我的"],["e\u0301t\u00e9"],["ab"]])", false,
       "+------+\n"
       "| v    |\n"
       "+------+\n"
       "| 我的 |\n"
       "| e\u0301té  |\n"
       "| ab   |\n"
       "+------+\n"},
  };
  for (const Case& c : cases) {
    testing::ViewFixture f;
    f.settings.disableNil = c.disableNil;
    auto s = table(f, R"({"series":[{"name":"n","columns":["v"],"values":)" + c.rows + "}]}");
    EXPECT_EQ(s.out, "n\n" + c.table) << c.rows;
  }
}

// A cell wider than the limit is cut to it and ends in an ellipsis (three dots without box
// lines); a wide character is never split. Column names are cut alike.
TEST(TableShow, LongCellsAreCut) {
  std::string cjk;
  for (int i = 0; i < 30; ++i) cjk += "我";
  auto times = [](std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string result = R"({"series":[{"name":"n","columns":[")" + std::string(60, 'n') +
                             R"(","w"],"values":[["x",")" + cjk + R"("]]}]})";
  struct Case {
    bool boxLines;
    std::string want;
  } cases[] = {
      // 37 + "..." and 18 wide characters + "...": the second column is 39 columns wide.
      {false, "n\n"
              "+" + std::string(42, '-') + "+" + std::string(41, '-') + "+\n"
              "| " + std::string(37, 'n') + "... | w" + std::string(38, ' ') + " |\n"
              "+" + std::string(42, '-') + "+" + std::string(41, '-') + "+\n"
              "| x" + std::string(39, ' ') + " | " + times("我", 18) + "... |\n"
              "+" + std::string(42, '-') + "+" + std::string(41, '-') + "+\n"},
      // 39 + "…" and 19 wide characters + "…", 39 columns again.
      {true, "n\n"
             "┌" + times("─", 42) + "┬" + times("─", 41) + "┐\n"
             "│ " + std::string(39, 'n') + "… │ w" + std::string(38, ' ') + " │\n"
             "├" + times("─", 42) + "┼" + times("─", 41) + "┤\n"
             "│ x" + std::string(39, ' ') + " │ " + times("我", 19) + "… │\n"
             "└" + times("─", 42) + "┴" + times("─", 41) + "┘\n"},
  };
  for (const Case& c : cases) {
    testing::ViewFixture f;
    f.settings.boxLines = c.boxLines;
    EXPECT_EQ(table(f, result).out, c.want);
  }
}

// Several series: a table each, an empty line between; every row counted; a series without
// rows shows its header, one without columns its title only; a short row's missing cells
// are null and extra cells are not shown.
TEST(TableShow, SeveralSeries) {
  testing::ViewFixture f;
  auto s = table(f, R"({"series":[
      {"name":"one","columns":["name"],"values":[["cpu"],["mem"]]},
      {"columns":["a","b"],"values":[[1],[2,"x","extra"]]},
      {"name":"empty","columns":["c"],"values":[]},
      {"name":"bare","values":[[],[]]}]})");
  EXPECT_EQ(s.out,
            "one\n"
            "+------+\n| name |\n+------+\n| cpu  |\n| mem  |\n+------+\n"
            "\n"
            "<unknown>\n"
            "+---+-------+\n| a | b     |\n+---+-------+\n| 1 | <nil> |\n| 2 | x     |\n"
            "+---+-------+\n"
            "\n"
            "empty\n"
            "+---+\n| c |\n+---+\n+---+\n"
            "\n"
            "bare\n");
  EXPECT_EQ(s.rows, 6);
  // The text values of a one-column series are learned, as in the pretty view.
  EXPECT_EQ(f.learned, (std::vector<std::string>{"name", "cpu", "mem", "a", "b", "c"}));
}

TEST(TableShow, NoSeriesIsNoData) {
  testing::ViewFixture f;
  auto s = table(f, R"({"series":[]})");
  EXPECT_EQ(s.out, red("no data\n"));
  EXPECT_EQ(s.rows, 0);
}

// A time stamp that is not a 64-bit integer shows as received, another kind of time cell in
// its generic form; each is logged between the rows before and after it. A null time is null.
TEST(TableShow, TimeCellsThatAreNoTimeStamps) {
  testing::ViewFixture f;
  const log::Logger log = f.logIntoConsole();
  ViewContext ctx{f.settings, f.sink, log, {}};
  QueryReply reply;
  ASSERT_TRUE(readQueryReply(R"({"content":[{"series":[{"name":"t","columns":["time"],
      "values":[[1000],[1.5e12],["noon"],[null]]}]}]})",
                             reply));
  tableShow(ctx, reply.content->at(0));
  EXPECT_EQ(f.take(),
            "t\n"
            "+-------------------------------+\n"
            "| time                          |\n"
            "+-------------------------------+\n"
            "| 1970-01-01 00:00:01 +0000 UTC |\n"
            "<log>parse time failed: strconv.ParseInt: parsing \"1.5e12\": invalid syntax\n"
            "| 1.5e12                        |\n"
            "<log>invalid time: noon\n"
            "| noon                          |\n"
            "| <nil>                         |\n"
            "+-------------------------------+\n");
}

// Output stopped while a table prints (Ctrl+C): it ends at the next row.
TEST(TableShow, StopsAtTheNextRow) {
  testing::ViewFixture f;
  int learned = 0;
  f.ctx.learnName = [&](std::string_view, std::string_view) {
    if (++learned == 2) f.sink.stopOutput();  // after the first row's text
  };
  auto s = table(f, R"({"series":[{"name":"n","columns":["v"],"values":[["a"],["b"],["c"]]},
      {"name":"m","columns":["v"],"values":[["d"]]}]})");
  EXPECT_EQ(s.rows, 1);
}

}  // namespace
}  // namespace korq
