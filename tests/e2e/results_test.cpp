// The built korq's results for scripts: the views chosen by -format and the configuration,
// data a standard CSV reader reads back, -quiet, and the exit statuses of every mode.
#include <gtest/gtest.h>


#include "tests/e2e/session.h"

namespace korq::testing {
namespace {

const std::string kMemCsv =
    "series,time,used_percent,available,host\n"
    "mem,1700000000000,61.20,8589934592,db1\n"
    "mem,1700000010000,61.55,8485076992,db1\n"
    "mem,1700000020000,61.90,8380219392,db1\n"
    "mem,1700000030000,62.25,8275361792,db1\n"
    "mem,1700000040000,62.60,8170504192,db1\n";
const std::string kMeasurementsTable =
    "measurements\n+------+\n| name |\n+------+\n| cpu  |\n| mem  |\n| disk |\n+------+\n"
    "---------\n3 rows, cost 1ms\n";
const std::string kParseError = "[kodo.parse_error] unknown query: M::nope\n";

bool hasPython() {
  return runProcess("/bin/sh", {"-c", "command -v python3"}, {}, "/").status == 0;
}

// Every way korq runs a script, with and without -quiet: what reaches standard output and
// standard error, and the exit status. With -quiet only data and the failures of queries
// reach standard output; a start-up failure is one line on standard error.
TEST(Results, QuietAndExitStatuses) {
  const std::string measurements =
      "measurements\n-------------------\ncpu\nmem\ndisk\n---------\n3 rows, cost 1ms\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string input;   // lines piped in
    std::string config;  // before the workspace; "-" for no workspace at all
    std::string token;
    int status;
    bool banner;  // the banner comes first, then `out`
    std::string out, err;
  } cases[] = {
      {"-run", {"-run", "show_measurement()"}, "", "", demo::token, 0, true, measurements, ""},
      {"-run -quiet csv", {"-quiet", "-format", "csv", "-run", "M::mem"}, "", "", demo::token, 0,
       false, kMemCsv, ""},
      {"-run -quiet, a failed query", {"-quiet", "-run", "M::nope"}, "", "", demo::token, 1,
       false, kParseError, ""},
      {"-source csv", {"-format=csv", "-source", "q.krql"}, "", "", demo::token, 0, true, kMemCsv,
       ""},
      {"-source -quiet, the configuration's output", {"-quiet", "-source", "q.krql"}, "",
       "output = \"CSV\"\n", demo::token, 0, false, kMemCsv, ""},
      {"-format before the configuration's output", {"-quiet", "-format", "table", "-run",
       "show_measurement()"}, "", "output = \"csv\"\n", demo::token, 0, false,
       kMeasurementsTable, ""},
      {"piped", {}, "csv\nM::mem\n", "", demo::token, 0, true, kMemCsv, ""},
      {"piped -quiet", {"-quiet"}, "table\nshow_measurement()\n", "", demo::token, 0, false,
       kMeasurementsTable, ""},
      {"piped, a failed query", {}, "M::nope\nshow_measurement()\n", "", demo::token, 1, true,
       kParseError + measurements, ""},
      {"piped -quiet, a failed query, then exit", {"-quiet"}, "M::nope\nexit\n", "",
       demo::token, 1, false, kParseError + "Bye!\n", ""},
      {"piped -quiet, exit", {"-quiet"}, "json\nexit\n", "", demo::token, 0, false, "Bye!\n", ""},
      {"-quiet, a wrong token", {"-quiet", "-run", "M::mem"}, "", "", "tkn_wrong_0123456789",
       255, false, "",
       "korq: check token failed: invalid token or namespace on demo: wksp_demo <> "
       "tkn_*******\n"},
      {"a wrong token", {"-run", "M::mem"}, "", "", "tkn_wrong_0123456789", 255, false,
       "invalid token\ncheck token failed:\ninvalid token or namespace on demo: wksp_demo <> "
       "tkn_*******\n",
       ""},
      {"-quiet, a bad configuration", {"-quiet"}, "", "output = \"xml\"\n", demo::token, 1,
       false, "", "korq: output \"xml\" is not one of pretty, table, json, csv, tsv or ndjson\n"},
      {"-quiet, no workspace", {"-quiet"}, "", "-", demo::token, 0, false, "",
       "korq: No workspace available\n"},
      {"-quiet, a missing file", {"-quiet", "-source", "missing.krql"}, "", "", demo::token, 1,
       false, "", "korq: stat missing.krql: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    Session s;
    if (c.config == "-")
      writeFile(s.home.path() + "/.korq/korq.toml", "workspace = []\n");
    else
      s.config(c.token, c.config);
    writeFile(s.work.file("q.krql"), "M::mem");
    auto env = s.env();
    env["LC_ALL"] = "C";  // tables in ASCII
    auto r = runProcess(kKorq, c.args, env, s.work.path(), c.input);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    if (c.banner) {
      EXPECT_EQ(r.out.rfind("\n       Version: ", 0), 0u) << c.name << ": " << r.out;
      EXPECT_EQ(afterBanner(r.out), c.out) << c.name;
    } else {
      EXPECT_EQ(r.out, c.out) << c.name;
    }
  }
}

// CSV as a standard reader reads it back: every cell of the reply, quotes, commas, line
// breaks, wide characters and all; numbers as received; null empty.
TEST(Results, CsvReadsBackCellForCell) {
  if (!hasPython()) GTEST_SKIP() << "python3 is not installed";
  Session s;
  s.config(demo::token);
  s.svc.script("POST", "/v1/query",
               tools::Reply(200, R"({"content":[{"series":[
      {"name":"logs","tags":{"host":"web,1"},"columns":["time","msg","n","ok"],"values":[
        [1700000000000,"plain",1.50,true],
        [1700000001000,"a, b and \"c\"",-0,false],
        [1700000002000,"two\nlines\r\nand a CR",12345678901234567890,null],
        [1700000003000,"  spaced  ",1E400,true],
        [1700000004000,"",0,false],
        [1700000005000,"我的工作空间 é",null,true]]}]}]})"));
  writeFile(s.work.file("read.py"),
            "import csv, json, sys\n"
            "print(json.dumps(list(csv.reader(sys.stdin)), ensure_ascii=False))\n");
  auto r = runProcess("/bin/sh",
                      {"-c", "\"$0\" -quiet -format csv -run M::logs | python3 read.py",
                       kKorq},
                      s.env(), s.work.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            R"([["series", "host", "time", "msg", "n", "ok"], )"
            R"(["logs", "web,1", "1700000000000", "plain", "1.50", "true"], )"
            R"(["logs", "web,1", "1700000001000", "a, b and \"c\"", "-0", "false"], )"
            R"(["logs", "web,1", "1700000002000", "two\nlines\r\nand a CR", "12345678901234567890", ""], )"
            R"(["logs", "web,1", "1700000003000", "  spaced  ", "1E400", "true"], )"
            R"(["logs", "web,1", "1700000004000", "", "0", "false"], )"
            R"(["logs", "web,1", "1700000005000", "我的工作空间 é", "", "true"]])"
            "\n");
}

// NDJSON: one JSON object a line, each read back whole by a JSON reader.
TEST(Results, NdjsonLinesAreJsonObjects) {
  if (!hasPython()) GTEST_SKIP() << "python3 is not installed";
  Session s;
  s.config(demo::token);
  writeFile(s.work.file("read.py"),
            "import json, sys\n"
            "for line in sys.stdin:\n"
            "    o = json.loads(line)\n"
            "    print(o['series'], o['host'], o['status'], len(o['message']) > 0)\n");
  auto r = runProcess(
      "/bin/sh", {"-c", "printf 'ndjson\\nL::nginx\\n' | \"$0\" -quiet | python3 read.py",
                  kKorq},
      s.env(), s.work.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "nginx web1 info True") << r.out;
}

}  // namespace
}  // namespace korq::testing
