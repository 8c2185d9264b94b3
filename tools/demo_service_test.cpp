/*
 * Calls DemoService directly as a function, with hand-built requests and no socket, and checks the
 * replies it returns. The helpers build a request and its JSON body, and the tests then look
 * either at the parsed reply or at its raw text where the exact spelling matters. Delays are
 * checked as values in the reply, so no test waits for them. Time is replaced by a local variable
 * in the live test, which makes its rows predictable to the millisecond.
 */
#include "tools/demo_service.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "build_info.h"
#include "lib/json/document.h"
#include "tools/demo_data.h"

namespace korq::tools {
namespace {

// Target and path get the same text, so these requests carry no query string. The copy into target
// has to come before path is moved from.
RecordedRequest request(std::string method, std::string path, std::string body = "") {
  RecordedRequest r;
  r.method = std::move(method);
  r.target = path;
  r.path = std::move(path);
  r.body = std::move(body);
  return r;
}

// Builds the JSON by hand and escapes just quotes, backslashes and newlines, so text with other
// control characters would not be valid JSON. The limits 168h and 250 are fixed here, and the
// explain check below expects to find them again.
std::string queryBody(std::string_view workspace, bool echo, std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return fmt::format(
      R"({{"workspace_uuid":"{}","echo_explain":{},"queries":[{{"MaxDuration":"168h","MaxPoint":250,"Query":"{}","DisableMultipleField":false}}]}})",
      workspace, echo, escaped);
}

Reply query(const DemoService& demo, std::string_view text, bool echo = false) {
  return demo(request("POST", "/v1/query", queryBody(demo::workspace, echo, text)));
}

// A reply holds its text in sharedBody or in body, and sharedBody wins when set, as it does when
// TestService sends a reply. The result refers into r, so it must not be kept from a temporary
// reply.
const std::string& bodyOf(const Reply& r) { return r.sharedBody ? *r.sharedBody : r.body; }

TEST(DemoService, TokenCheckAcceptsOnlyTheDemoPair) {
  DemoService demo;
  auto check = [&](std::string_view ws, std::string_view token) {
    return demo(request("POST", "/v1/check/clitoken",
                        fmt::format(R"({{"workspace_uuid": "{}", "token": "{}"}})", ws, token)));
  };
  Reply ok = check(demo::workspace, demo::token);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "{}");
  // One wrong half is enough for a refusal, and the message is the same whichever half is wrong.
  for (Reply r : {check(demo::workspace, "tkn_other"), check("wksp_other", demo::token)}) {
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, R"({"message":"invalid token"})");
  }
  // A body that is not JSON is a bad request, which is kept apart from the 401 of a wrong pair.
  EXPECT_EQ(demo(request("POST", "/v1/check/clitoken", "<html>")).status, 400);
}

TEST(DemoService, AnswersCannedQueriesByTextIgnoringCaseAndSpace) {
  DemoOptions options;
  options.bigRows = 4;
  options.bigSeries = 3;
  DemoService demo(options);
  struct Case {
    const char* text;
    std::size_t series;
    const char* name;
    std::size_t rows;
    std::size_t columns;
  } cases[] = {
      {"M::cpu", 2, "cpu", 5, 4},
      {"  m::CPU\n", 2, "cpu", 5, 4},
      {"M::mem", 1, "mem", 5, 4},
      {"SHOW_MEASUREMENT()", 1, "measurements", 3, 1},
      {"show_measurement()", 1, "measurements", 3, 1},
      {"L::nginx", 1, "nginx", 5, 4},
      {"L::", 1, "nginx", 5, 4},
      {"O::host", 1, "HOST", 3, 6},
      {"M::big", 3, "big", 4, 4},
      {"M::system", 2, "system", 60, 6},
  };
  // Each text runs with and without the explain request, since the result must be the same apart
  // from raw_query. Row counts are per series: M::system has 2 series of 60 rows, and M::big has
  // the 3 by 4 asked for in the options.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (bool echo : {false, true}) {
      Reply r = query(demo, c.text, echo);
      ASSERT_EQ(r.status, 200);
      json::Document doc;
      ASSERT_TRUE(doc.parse(std::string(bodyOf(r)), json::Mode::exactlyOne).ok());
      json::Cell result = *doc.root().find("content").elements().begin();
      json::Cell series = result.find("series");
      ASSERT_EQ(series.size(), c.series);
      for (json::Cell s : series.elements()) {
        EXPECT_EQ(s.find("name").text(), c.name);
        EXPECT_EQ(s.find("columns").size(), c.columns);
        json::Cell rows = s.find("values");
        EXPECT_EQ(rows.size(), c.rows);
        // A row must be as wide as the column list, or its cells could not be matched to names.
        for (json::Cell row : rows.elements()) EXPECT_EQ(row.size(), c.columns);
      }
      EXPECT_FALSE(result.find("cost").text().empty());
      // The explain text is itself JSON and echoes the request's limits.
      json::Cell explain = result.find("raw_query");
      if (!echo) {
        EXPECT_FALSE(explain.valid());
      } else {
        // raw_query is a JSON string that holds a document of its own, so it needs a second parse
        // before its fields can be read.
        ASSERT_EQ(explain.kind(), json::Kind::string);
        json::Document inner;
        ASSERT_TRUE(inner.parse(std::string(explain.text()), json::Mode::exactlyOne).ok());
        EXPECT_EQ(inner.root().find("limit").text(), "250");
        EXPECT_EQ(inner.root().find("duration").text(), "168h");
      }
    }
  }
}

TEST(DemoService, KeepsNumberTextAndCellKinds) {
  DemoService demo;
  const std::string cpu = query(demo, "M::cpu").body;
  EXPECT_NE(cpu.find(R"("tags":{"host":"web1"})"), std::string::npos);
  // The raw text is searched because comparing parsed numbers would not tell 90.00 from 90.
  EXPECT_NE(cpu.find("[1700000000000,90.00,4.50,8]"), std::string::npos) << cpu;
  const std::string objects = query(demo, "O::host").body;
  // This one row covers null, an integer, an empty object, an empty array and text, so a change in
  // how one kind is written shows up here.
  EXPECT_NE(objects.find(R"(["db1",null,32,{},[],"disk almost full"])"), std::string::npos)
      << objects;
}

TEST(DemoService, ErrorReplies) {
  DemoService demo;  // M::big is unknown without rows
  struct Case {
    RecordedRequest req;
    int status;
    std::string body;
  } cases[] = {
      {request("POST", "/v1/query", queryBody(demo::workspace, false, " M::nope ")), 400,
       R"({"error_code":"kodo.parse_error","message":"unknown query: M::nope"})"},
      {request("POST", "/v1/query", queryBody(demo::workspace, false, "say \"hi\"\nbye")), 400,
       R"({"error_code":"kodo.parse_error","message":"unknown query: say \"hi\"\nbye"})"},
      {request("POST", "/v1/query", queryBody(demo::workspace, false, "M::big")), 400,
       R"({"error_code":"kodo.parse_error","message":"unknown query: M::big"})"},
      {request("POST", "/v1/query", queryBody("wksp_other", false, "M::cpu")), 401,
       R"({"error_code":"auth","message":"invalid workspace"})"},
      {request("GET", "/v1/query"), 404, "404 page not found\n"},
      {request("POST", "/v2/query"), 404, "404 page not found\n"},
  };
  for (const auto& c : cases) {
    Reply r = demo(c.req);
    EXPECT_EQ(r.status, c.status) << c.req.body;
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(DemoService, ManifestNamesThisBuildOrTheGivenVersion) {
  auto manifest = [](DemoOptions o) { return DemoService(o)(request("GET", "/korqcli/version")); };
  Reply mine = manifest({});
  EXPECT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body, fmt::format(R"({{"version": "{}", "build_at": "{}"}})", build::version,
                                   build::buildTime));
  DemoOptions newer;
  // Only the version is replaced; the build time still comes from this build.
  newer.manifestVersion = "v9.9.9";
  EXPECT_EQ(manifest(newer).body,
            fmt::format(R"({{"version": "v9.9.9", "build_at": "{}"}})", build::buildTime));
}

TEST(BigReply, SizesAndTagsAsAsked) {
  // The whole body is compared, which fixes the details a parser would hide: times step by 1000
  // ms, values keep two decimals, and a single series has no tags.
  EXPECT_EQ(makeBigReply(2),
            R"({"content":[{"series":[{"name":"big","columns":["time","value","count","note"],)"
            R"("values":[[1700000000000,0.00,0,"row 0"],[1700000001000,79.19,2757,"row 1"]]}],)"
            R"("cost":"42ms"}]})");
  const std::string many = makeBigReply(1000, 3);
  // Two calls with the same arguments must agree byte for byte, so the generated data cannot
  // depend on a random seed or the clock.
  EXPECT_EQ(many, makeBigReply(1000, 3));
  json::Document doc;
  ASSERT_TRUE(doc.parse(many, json::Mode::exactlyOne).ok());
  json::Cell series = (*doc.root().find("content").elements().begin()).find("series");
  ASSERT_EQ(series.size(), 3u);
  // The iterator is advanced twice, from the first series to the third. Hosts are numbered from
  // zero, so the third is h2.
  auto it = series.elements().begin();
  ++it;
  json::Cell third = *++it;
  EXPECT_EQ(third.find("tags").find("host").text(), "h2");
  EXPECT_EQ(third.find("values").size(), 1000u);
}

// The benchmark shapes: the columns, a row per row, distinct names; slow answers on request.
TEST(BigReply, ShapesAndDelays) {
  struct Case {
    BigShape shape;
    std::string columns;
  };
  for (const Case& c : {Case{BigShape::wide, R"(["time","value","bytes","status"])"},
                        Case{BigShape::names, R"(["name"])"}}) {
    const std::string body = makeBigReply(5000, 1, c.shape);
    json::Document doc;
      ASSERT_TRUE(doc.parse(body, json::Mode::exactlyOne).ok());
    json::Cell series =
        *(*doc.root().find("content").elements().begin()).find("series").elements().begin();
    EXPECT_NE(body.find(R"("columns":)" + c.columns), std::string::npos);
    EXPECT_EQ(series.find("values").size(), 5000u);
    if (c.shape == BigShape::names) {
      // The set drops duplicates, so a size of 5000 proves that each of the 5000 rows has its own
      // name.
      std::set<std::string_view> names;
      for (json::Cell row : series.find("values").elements())
        names.insert((*row.elements().begin()).text());
      EXPECT_EQ(names.size(), 5000u);
    }
  }
  BigShape shape;
  EXPECT_TRUE(parseBigShape("wide", shape));
  EXPECT_EQ(shape, BigShape::wide);
  EXPECT_FALSE(parseBigShape("tall", shape));

  DemoOptions slow;
  slow.manifestDelay = std::chrono::milliseconds(300);
  slow.tokenDelay = std::chrono::milliseconds(200);
  DemoService demo(slow);
  // The delay is read from the reply rather than measured; when a reply goes through TestService,
  // it is TestService that waits it out.
  EXPECT_EQ(demo(request("GET", "/korqcli/version")).delay, std::chrono::milliseconds(300));
  EXPECT_EQ(demo(request("POST", "/v1/check/clitoken",
                         fmt::format(R"({{"workspace_uuid": "{}", "token": "{}"}})",
                                     demo::workspace, demo::token)))
                .delay,
            std::chrono::milliseconds(200));
}

// Told the time, M::system ends at the current second and M::cpu at the last full ten
// seconds; a row keeps its values from one reply to the next, so a later reply only adds rows.
TEST(DemoService, LiveSeriesMoveWithTheClock) {
  // Rounded down to the second this is 1800000123000, and rounded down to ten seconds it is
  // 1800000120000. The remainder of 3456 ms makes the two roundings give different results.
  std::int64_t now = 1800000123456;
  DemoOptions options;
  // The variable is captured by reference, so adding to now later moves the clock of the service
  // that already exists. It must outlive demo.
  options.now = [&] { return now; };
  DemoService demo(options);
  // Every row's text, "[1800000064000,...]", in the order of the body.
  auto rowsOf = [](const Reply& r) {
    // A row starts with a 13-digit time and runs to the first closing bracket, so this suits flat
    // rows but would cut one that holds an array.
    static const std::regex row(R"(\[\d{13},[^\]]*\])");
    std::vector<std::string> rows;
    for (auto it = std::sregex_iterator(r.body.begin(), r.body.end(), row);
         it != std::sregex_iterator(); ++it) {
      rows.push_back(it->str());
    }
    return rows;
  };
  const auto system1 = rowsOf(query(demo, "M::system"));
  // Two series of 60 rows follow each other, so index 59 is the newest row of the first series and
  // index 0 lies 59 seconds before it: 123000 - 59000 = 64000 in the last digits.
  ASSERT_EQ(system1.size(), 120u);
  EXPECT_EQ(system1[59].substr(1, 13), "1800000123000");
  EXPECT_EQ(system1[0].substr(1, 13), "1800000064000");
  const auto cpu1 = rowsOf(query(demo, "M::cpu"));
  ASSERT_EQ(cpu1.size(), 10u);
  // Two series of 5 rows make 10, so index 4 is the newest row of the first series.
  EXPECT_EQ(cpu1[4].substr(1, 13), "1800000120000");

  now += 2000;
  const auto system2 = rowsOf(query(demo, "M::system"));
  // Two seconds later the window has moved by two rows, so the row that was at index 59 is now at
  // 57.
  EXPECT_EQ(system2[57], system1[59]) << "a row keeps its values";
  EXPECT_EQ(system2[59].substr(1, 13), "1800000125000");
  const auto cpu2 = rowsOf(query(demo, "M::cpu"));
  // The times 123456 and 125456 both round down to 120000, so the cpu rows do not shift. The older
  // row at index 3 must be unchanged, while the newest one is still expected to differ.
  EXPECT_EQ(cpu2[3], cpu1[3]);
  EXPECT_NE(cpu2[4], cpu1[4]) << "the newest sample moves";

  // Without the time: the canned rows, the same every time.
  DemoService canned;
  EXPECT_EQ(rowsOf(query(canned, "M::system"))[0].substr(1, 13), "1700000000000");
}

}  // namespace
}  // namespace korq::tools
