#include <gtest/gtest.h>

#include "tests/support/view_fixture.h"

namespace korq {
namespace {

constexpr auto csv = DataFormat::csv;
constexpr auto tsv = DataFormat::tsv;
constexpr auto ndjson = DataFormat::ndjson;

// The rows of each result of a reply, one data header across them.
std::string data(testing::ViewFixture& f, DataFormat format, const std::string& results) {
  QueryReply reply;
  auto read = readQueryReply("{\"content\":[" + results + "]}", reply);
  EXPECT_TRUE(read.ok()) << read.error();
  DataHeader header;
  for (const QueryResult& r : *reply.content) dataShow(f.ctx, r, format, header);
  return f.take();
}

const std::string kCpu = R"({"series":[{"name":"cpu","tags":{"host":"web1"},
    "columns":["time","usage"],"values":[[1700000000000,0.5],[1700000001000,1.50]]}]})";

TEST(DataShow, OneSeriesInEachFormat) {
  struct Case {
    DataFormat format;
    std::string out;
  } cases[] = {
      {csv, "series,host,time,usage\ncpu,web1,1700000000000,0.5\ncpu,web1,1700000001000,1.50\n"},
      {tsv,
       "series\thost\ttime\tusage\ncpu\tweb1\t1700000000000\t0.5\ncpu\tweb1\t1700000001000\t1.50\n"},
      {ndjson,
       "{\"series\":\"cpu\",\"host\":\"web1\",\"time\":1700000000000,\"usage\":0.5}\n"
       "{\"series\":\"cpu\",\"host\":\"web1\",\"time\":1700000001000,\"usage\":1.50}\n"},
  };
  for (const Case& c : cases) {
    testing::ViewFixture f;
    EXPECT_EQ(data(f, c.format, kCpu), c.out);
    EXPECT_EQ(f.learned, (std::vector<std::string>{"host", "time", "usage"}));
    EXPECT_TRUE(f.log.lines().empty());
  }
}

// Every kind of cell in every format: numbers exactly as received, texts quoted or escaped as
// the format needs, null told apart from the empty text.
TEST(DataShow, CellsInEachFormat) {
  struct Case {
    std::string cell;  // JSON
    std::string csv, tsv, ndjson;
  } cases[] = {
      // Numbers as received, whatever a double would make of them.
      {"1.50", "1.50", "1.50", "1.50"},
      {"-0", "-0", "-0", "-0"},
      {"1E400", "1E400", "1E400", "1E400"},
      {"12345678901234567890", "12345678901234567890", "12345678901234567890",
       "12345678901234567890"},
      // Texts: quoted in CSV only where needed; a space at either end is no reason.
      {R"("plain")", "plain", "plain", R"("plain")"},
      {R"(" padded ")", " padded ", " padded ", R"(" padded ")"},
      {R"("a,b")", R"("a,b")", "a,b", R"("a,b")"},
      {R"("say \"hi\"")", R"("say ""hi""")", R"(say "hi")", R"("say \"hi\"")"},
      {R"("two\nlines\r\n")", "\"two\nlines\r\n\"", R"(two\nlines\r\n)", R"("two\nlines\r\n")"},
      {R"("tab\there")", "tab\there", R"(tab\there)", R"("tab\there")"},
      {R"("back\\slash")", R"(back\slash)", R"(back\\slash)", R"("back\\slash")"},
      {R"("")", R"("")", "", R"("")"},
      // Control characters that could drive a terminal: escaped as in every view (lossless
      // in NDJSON), and so are the JSON writer's display escapes.
      {R"("a\u001b[2J\u0007\u009b")", R"(a\x1b[2J\a\u009b)", R"(a\x1b[2J\a\u009b)",
       R"("a\u001b[2J\u0007\u009b")"},
      {R"("<&>")", "<&>", "<&>", R"("\u003c\u0026\u003e")"},
      // Wide characters and accents as they are.
      {R"("我的 é")", "我的 é", "我的 é", R"("我的 é")"},
      // Null: empty in CSV (an empty text is ""), \N in TSV, null in NDJSON.
      {"null", "", R"(\N)", "null"},
      {"true", "true", "true", "true"},
      // Lists and objects as compact JSON, members as received.
      {R"([1,"x,y",null])", R"("[1,""x,y"",null]")", R"([1,"x,y",null])", R"([1,"x,y",null])"},
      {R"({"b":1.0,"a":{}})", R"("{""b"":1.0,""a"":{}}")", R"({"b":1.0,"a":{}})",
       R"({"b":1.0,"a":{}})"},
  };
  for (const Case& c : cases) {
    const std::string result =
        R"({"series":[{"name":"n","columns":["v","w"],"values":[[)" + c.cell + ",1]]}]}";
    struct {
      DataFormat format;
      std::string want;
    } outs[] = {
        {csv, "series,v,w\nn," + c.csv + ",1\n"},
        {tsv, "series\tv\tw\nn\t" + c.tsv + "\t1\n"},
        {ndjson, R"({"series":"n","v":)" + c.ndjson + ",\"w\":1}\n"},
    };
    for (const auto& o : outs) {
      testing::ViewFixture f;
      EXPECT_EQ(data(f, o.format, result), o.want) << c.cell;
    }
  }
}

// The header comes first and again only where a series' names differ from the one before,
// across the results of a reply too; a series without rows still gives its header; short
// rows read as null, extra cells are not written; no series, nothing.
TEST(DataShow, HeadersRowsAndEmptySeries) {
  const std::string results = R"(
      {"series":[{"name":"cpu","tags":{"host":"a"},"columns":["time","v"],"values":[[1,2]]},
                 {"name":"cpu","tags":{"host":"b"},"columns":["time","v"],"values":[[3]]}]},
      {"series":[{"name":"cpu","tags":{"host":"c"},"columns":["time","v"],"values":[[5,6,7]]},
                 {"name":"mem","columns":["time","v"],"values":[]},
                 {"name":"mem","columns":["time","v"],"values":[[8,9]]}]},
      {"series":[]}, null, {"series":null},
      {"series":[{"name":"bare","tags":{"k":"x"},"values":[[],[]]}]})";
  struct Case {
    DataFormat format;
    std::string out;
  } cases[] = {
      {csv,
       "series,host,time,v\ncpu,a,1,2\ncpu,b,3,\ncpu,c,5,6\n"
       "series,time,v\nmem,8,9\n"
       "series,k\nbare,x\nbare,x\n"},
      {tsv,
       "series\thost\ttime\tv\ncpu\ta\t1\t2\ncpu\tb\t3\t\\N\ncpu\tc\t5\t6\n"
       "series\ttime\tv\nmem\t8\t9\n"
       "series\tk\nbare\tx\nbare\tx\n"},
      {ndjson,
       "{\"series\":\"cpu\",\"host\":\"a\",\"time\":1,\"v\":2}\n"
       "{\"series\":\"cpu\",\"host\":\"b\",\"time\":3,\"v\":null}\n"
       "{\"series\":\"cpu\",\"host\":\"c\",\"time\":5,\"v\":6}\n"
       "{\"series\":\"mem\",\"time\":8,\"v\":9}\n"
       "{\"series\":\"bare\",\"k\":\"x\"}\n{\"series\":\"bare\",\"k\":\"x\"}\n"},
  };
  for (const Case& c : cases) {
    testing::ViewFixture f;
    EXPECT_EQ(data(f, c.format, results), c.out);
  }
}

// Each name once per row: where a name comes again (a column named like a tag key or
// "series", a repeated tag key or column) the last one is kept, in its place.
TEST(DataShow, RepeatedNamesKeepTheLast) {
  const std::string result = R"({"series":[{"name":"s","tags":{"host":"t1","dc":"x","dc":"y"},
      "columns":["host","series","v","v"],"values":[["c1","col",1,2]]}]})";
  struct Case {
    DataFormat format;
    std::string out;
  } cases[] = {
      {csv, "dc,host,series,v\ny,c1,col,2\n"},
      {tsv, "dc\thost\tseries\tv\ny\tc1\tcol\t2\n"},
      {ndjson, "{\"dc\":\"y\",\"host\":\"c1\",\"series\":\"col\",\"v\":2}\n"},
  };
  for (const Case& c : cases) {
    testing::ViewFixture f;
    EXPECT_EQ(data(f, c.format, result), c.out);
  }
}

// Names are written like texts: quoted, escaped.
TEST(DataShow, NamesAreWrittenLikeTexts) {
  const std::string result = R"({"series":[{"name":"a,b","tags":{"k\tey":"v\"al"},
      "columns":["c\u001b"],"values":[[1]]}]})";
  struct Case {
    DataFormat format;
    std::string out;
  } cases[] = {
      {csv, "series,k\tey,c\\x1b\n\"a,b\",\"v\"\"al\",1\n"},
      {tsv, "series\tk\\tey\tc\\x1b\na,b\tv\"al\t1\n"},
      {ndjson, "{\"series\":\"a,b\",\"k\\tey\":\"v\\\"al\",\"c\\u001b\":1}\n"},
  };
  for (const Case& c : cases) {
    testing::ViewFixture f;
    EXPECT_EQ(data(f, c.format, result), c.out);
  }
}

}  // namespace
}  // namespace korq
