/*
 * Feeds raw reply bodies to show() and compares the text that comes out, in places also the names
 * learned and the lines logged. A test builds a ShowFixture, sets the output mode or the play
 * screen factory where it needs to, calls show() on f.views and collects the output with f.take().
 * Loops build a new fixture for each case, so nothing carries over from one case to the next.
 */
#include "view/show.h"

#include <gtest/gtest.h>

#include "player/fake_screen.h"
#include "tests/support/show_fixture.h"

namespace korq {
namespace {

using testing::red;

// An empty content array leaves nothing to loop over and prints nothing, whereas null or absent
// content brings up the dump. Text after the first JSON value does not make the body unreadable,
// and the dump quotes it too. The last body has 10002 bytes: 4096 are shown, the two braces and
// 4094 spaces, which leaves 5906.
TEST(Show, RepliesWithoutResultsToShow) {
  struct Case {
    std::string body, out;
  } cases[] = {
      {R"({"content":[]})", ""},
      {R"({"content":null,"message":"x"})",
       red("Empty result, we show the API response for "
           "debugging\n\n{\"content\":null,\"message\":\"x\"}\n")},
      {"{}  trailing",
       red("Empty result, we show the API response for debugging\n\n{}  trailing\n")},
      {"<html>", red("invalid character '<' looking for beginning of value at offset 0\n")},
      // The dump shows control characters escaped, line breaks kept, and a few KB at most.
      {"{}\n\x1b]0;owned\a\x1b[2J\r\n", red("Empty result, we show the API response for "
                                            "debugging\n\n{}\n\\x1b]0;owned\\a\\x1b[2J\\r\n\n")},
      {"{}" + std::string(10000, ' '),
       red("Empty result, we show the API response for debugging\n\n{}" + std::string(4094, ' ') +
           "... (5906 more bytes not shown)\n")},
  };
  for (const auto& c : cases) {
    testing::ShowFixture f;
    show(f.views, c.body);
    EXPECT_EQ(f.take(), c.out) << c.body;
  }
}

// One reply in each output mode: the view of that mode and nothing of the others'.
TEST(Show, EachOutputModeShowsItsView) {
  // The leading null element is written as null by the JSON view and skipped by the others. Series
  // s has one column and m has two, so the pretty view lists the first and gives the second a
  // numbered block. The time 1000 is taken as milliseconds, one second past the epoch; the data
  // views leave it as 1000.
  const std::string body = R"({"content":[null,
      {"series":[{"name":"s","columns":["v"],"values":[["a"]]},
                 {"name":"m","columns":["time","v"],"values":[[1000,1]]}],
       "raw_query":"M::s","cost":"1ms"}]})";
  using Names = std::vector<std::string>;
  struct Case {
    OutputMode mode;
    std::string out;  // the json view: how its text begins
    Names learned;
  } cases[] = {
      {OutputMode::pretty,
       "s\n-------------------\na\n"
       "-----------------[ 2.m ]-----------------\ntime 1970-01-01 00:00:01 +0000 UTC\n   v 1\n"
       "---------\nexplain: M::s\n---------\n2 rows, cost 1ms\n",
       {"a", "time", "v"}},
      {OutputMode::json, "null\n{\n    \"series\": [\n", {}},
      // The terminal cannot show the play view: why, then the pretty view.
      {OutputMode::play,
       red("play view needs a terminal that can move the cursor; showing the result as text\n") +
           "s\n-------------------\na\n"
           "-----------------[ 2.m ]-----------------\ntime 1970-01-01 00:00:01 +0000 UTC\n"
           "   v 1\n---------\nexplain: M::s\n---------\n2 rows, cost 1ms\n",
       {"a", "time", "v"}},
      {OutputMode::table,
       "s\n+---+\n| v |\n+---+\n| a |\n+---+\n\n"
       "m\n+-------------------------------+---+\n| time                          | v |\n"
       "+-------------------------------+---+\n| 1970-01-01 00:00:01 +0000 UTC | 1 |\n"
       "+-------------------------------+---+\n"
       "---------\nexplain: M::s\n---------\n2 rows, cost 1ms\n",
       {"v", "a", "time"}},
      // The data views: rows only, a header where the fields change.
      {OutputMode::csv, "series,v\ns,a\nseries,time,v\nm,1000,1\n", {"v", "time"}},
      {OutputMode::tsv, "series\tv\ns\ta\nseries\ttime\tv\nm\t1000\t1\n", {"v", "time"}},
      {OutputMode::ndjson, "{\"series\":\"s\",\"v\":\"a\"}\n{\"series\":\"m\",\"time\":1000,\"v\":1}\n",
       {"v", "time"}},
  };
  for (const Case& c : cases) {
    testing::ShowFixture f;
    player::testing::FakeScreen::Shared screen;
    // The last argument is the reason check() fails with, which sends the play case to its
    // fallback. The other modes never call the factory.
    f.views.newPlayScreen = [&] {
      return std::make_unique<player::testing::FakeScreen>(screen, 80, 24, "no terminal");
    };
    f.settings.outputMode = c.mode;
    EXPECT_TRUE(show(f.views, body));
    const std::string out = f.take();
    // The JSON case holds just the start of its text, so only the prefix is compared.
    if (c.mode == OutputMode::json)
      EXPECT_TRUE(out.starts_with(c.out)) << out;
    else
      EXPECT_EQ(out, c.out);
    // Order matters here. The expected lists hold a name once, where it is first met: the table
    // view meets v, a and time, and the v of m adds nothing.
    EXPECT_EQ(f.learned, c.learned) << out;
  }
}

// Only a result with a series to play needs a terminal that can show it; the reason it
// cannot is logged.
TEST(Show, PlayOnATerminalThatCannotShowIt) {
  // The first body has one column, so playsFullScreen() is false and the screen is not checked:
  // the series is listed without a footer. The second has two columns, which leads to check(), the
  // red line and the pretty view. It carries no cost, so the footer ends after that word.
  struct Case {
    std::string body, out;
  } cases[] = {
      {R"({"content":[{"series":[{"name":"s","columns":["v"],"values":[["a"]]}]}]})",
       "s\n-------------------\na\n"},
      {R"({"content":[{"series":[{"name":"m","columns":["v","w"],"values":[[1,"x"]]}]}]})",
       red("play view needs a terminal that can move the cursor; showing the result as text\n") +
           "-----------------[ 1.m ]-----------------\nv 1\nw 'x'\n---------\n1 rows, cost \n"},
  };
  for (const Case& c : cases) {
    testing::ShowFixture f;
    player::testing::FakeScreen::Shared screen;
    f.views.newPlayScreen = [&] {
      return std::make_unique<player::testing::FakeScreen>(
          screen, 80, 24, "start terminal screen failed: terminal dumb cannot move the cursor");
    };
    f.settings.outputMode = OutputMode::play;
    EXPECT_TRUE(show(f.views, c.body));
    EXPECT_EQ(f.take(), c.out);
    const bool fallback = c.out.find("play view needs") != std::string::npos;
    EXPECT_EQ(f.log.lines(),
              fallback ? std::vector<std::string>{"ERROR\tstart terminal screen failed: terminal "
                                                  "dumb cannot move the cursor"}
                       : std::vector<std::string>{});
    // Asking check() must not start the screen.
    EXPECT_FALSE(screen.started);
  }
}

// Without a terminal for it the play view shows nothing.
TEST(Show, PlayWithoutATerminalShowsNothing) {
  // newPlayScreen is unset here, so playView returns before it looks at the series. With a factory
  // this one-column series would be listed, so the empty output comes from that early return.
  // show() still returns true because the reply could be read.
  testing::ShowFixture f;
  f.settings.outputMode = OutputMode::play;
  EXPECT_TRUE(show(f.views, R"({"content":[{"series":[{"columns":["v"],"values":[["a"]]}]}]})"));
  EXPECT_EQ(f.take(), "");
}

// A reply's data starts with its header, even when the reply before ended with the same
// fields; within a reply, results with the same fields share one header.
TEST(Show, EachReplyOfDataStartsWithItsHeader) {
  testing::ShowFixture f;
  f.settings.outputMode = OutputMode::csv;
  const std::string body = R"({"content":[{"series":[{"name":"a","columns":["v"],"values":[[1]]}]},
      {"series":[{"name":"b","columns":["v"],"values":[[2]]}]}]})";
  // Both calls share f.views, so dataHeader still describes the same fields when the second reply
  // starts. show() clears it because oneStream is false; otherwise the second reply would begin at
  // a,1.
  show(f.views, body);
  show(f.views, body);
  EXPECT_EQ(f.take(), "series,v\na,1\nb,2\nseries,v\na,1\nb,2\n");
}

// Each result has a different kind of raw_query. An object is laid out anew with sorted keys and
// its numbers reformatted, so 2.50 becomes 2.5 and 12345678901234567890 loses its last digits.
// M::cpu stays on the explain line, an array gives a red error, and null prints as null. An empty
// series list counts 0 rows, and the word after the reply is ignored.
TEST(Show, PrettyBlocksWithExplainAndFooter) {
  testing::ShowFixture f;
  show(f.views, R"({"content":[
      {"series":[{"name":"m","columns":["v"],"values":[["a"]]}],"cost":"3ms",
       "raw_query":"{\"b\":[1,2.50],\"a\":{\"z\":12345678901234567890,\"y\":1e-7,\"x\":1e21}}"},
      {"series":[{"name":"m","columns":["v"],"values":[["b"]]}],"raw_query":"M::cpu"},
      {"series":[],"raw_query":"[1]","cost":"1ms"},
      {"series":[{"columns":["v"],"values":[["c"]]}],"raw_query":"null"}]} garbage)");
  EXPECT_EQ(
      f.take(),
      "m\n-------------------\na\n"
      "---------\nexplain:\n{\n    \"a\": {\n        \"x\": 1e+21,\n        \"y\": 1e-7,\n"
      "        \"z\": 12345678901234567000\n    },\n    \"b\": [\n        1,\n        2.5\n    "
      "]\n}\n"
      "---------\n1 rows, cost 3ms\n"
      "m\n-------------------\nb\n"
      "---------\nexplain: M::cpu\n"
      "---------\n1 rows, cost \n" +
          red("no data\n") +
          red("Error: json: cannot unmarshal array into value of type map[string]interface {}\n") +
          "---------\n0 rows, cost 1ms\n"
          "<unknown>\n-------------------\nc\n---------\nexplain:\nnull\n---------\n1 rows, cost "
          "\n");
}

// Numbers are written as they came, so 1.50 and -0 keep their spelling, unlike in the explain
// section. Keys of tags and of objects inside values are sorted. The capital S in Series is
// accepted and written in lower case. A null series field is written as null, while fields absent
// from a series are left out.
TEST(Show, JsonViewKeepsNumbersAndOrdersTags) {
  testing::ShowFixture f;
  f.settings.outputMode = OutputMode::json;
  show(f.views,
       R"({"content":[{"Series":[{"name":"n","tags":{"z":"1","a":"<&>"},"columns":["time","v"],
      "values":[[12345678901234567890,1.50],null,[{"b":1,"a":-0}]],"partial":true}],
      "raw_query":"q","cost":"2ms"},{"series":null},null,{"series":[{}]}]})");
  EXPECT_EQ(f.take(),
            "{\n"
            "    \"series\": [\n"
            "        {\n"
            "            \"name\": \"n\",\n"
            "            \"tags\": {\n"
            "                \"a\": \"\\u003c\\u0026\\u003e\",\n"
            "                \"z\": \"1\"\n"
            "            },\n"
            "            \"columns\": [\n"
            "                \"time\",\n"
            "                \"v\"\n"
            "            ],\n"
            "            \"values\": [\n"
            "                [\n"
            "                    12345678901234567890,\n"
            "                    1.50\n"
            "                ],\n"
            "                null,\n"
            "                [\n"
            "                    {\n"
            "                        \"a\": -0,\n"
            "                        \"b\": 1\n"
            "                    }\n"
            "                ]\n"
            "            ],\n"
            "            \"partial\": true\n"
            "        }\n"
            "    ],\n"
            "    \"raw_query\": \"q\",\n"
            "    \"cost\": \"2ms\"\n"
            "}\n"
            "{\n    \"series\": null\n}\n"
            "null\n"
            "{\n    \"series\": [\n        {}\n    ]\n}\n");
}

// Each body is valid JSON with a wrong type at a different depth: a tag value, content itself, a
// row. The same message goes to the log and, in red, to the output, and no result is shown.
TEST(Show, ReadFailuresAreLoggedAndShown) {
  struct Case {
    std::string body, err;
  } cases[] = {
      {R"({"content":[{"series":[{"tags":{"k":1}}]}]})",
       "json: cannot unmarshal number into field tags of type string"},
      {R"({"content":{"series":[]}})",
       "json: cannot unmarshal object into field content of type []queryResult"},
      {R"({"content":[{"series":[{"values":[1]}]}]})",
       "json: cannot unmarshal number into field values of type []interface {}"},
  };
  for (const auto& c : cases) {
    testing::ShowFixture f;
    show(f.views, c.body);
    EXPECT_EQ(f.take(), red(c.err + "\n")) << c.body;
    EXPECT_EQ(f.log.lines(), std::vector<std::string>{"ERROR\t" + c.err});
  }
}

}  // namespace
}  // namespace korq
