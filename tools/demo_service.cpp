/*
 * Answers requests to a small in-process web service: a version manifest, a token check and a
 * query endpoint whose results are canned or computed. The call operator matches method and path,
 * reads the JSON body into plain members, picks a series builder by the query's text and wraps the
 * rows in the reply envelope. Readers return a failure text, empty on success, which the operator
 * turns into a 400 reply. Rows depend on nothing but their index, the host and, if a clock is set,
 * the time, so the same request at the same time gets the same rows. The one large body is built
 * in the constructor and shared by the replies that send it unchanged.
 */
#include "tools/demo_service.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "build_info.h"
#include "lib/json/document.h"
#include "lib/json/writer.h"
#include "tools/demo_data.h"
#include "util/ascii.h"

namespace korq::tools {
namespace {

constexpr std::int64_t kT0 = 1700000000000;  // first time stamp of every canned series, in ms

// The result includes the surrounding quotes, so callers put it into a JSON template without
// adding their own.
std::string jsonText(std::string_view s) {
  std::string out;
  json::appendQuoted(&out, s);
  return out;
}

// Hundredths as a decimal text with two digits after the point: 9075 -> "90.75".
std::string cents(std::int64_t v) { return fmt::format("{}.{:02}", v / 100, v % 100); }

// The defaults stand for members the request leaves out: an empty query then matches no known one,
// and an empty workspace fails the comparison with the demo workspace.
struct QueryRequest {
  std::string workspace;
  bool echoExplain = false;
  std::string maxDuration;
  std::int64_t maxPoint = 0;
  std::string query;
};

// Reads a text member into out; absent leaves out as it is. Returns a failure text or "".
std::string readText(json::Cell object, std::string_view name, std::string& out) {
  json::Cell c = object.find(name);
  if (!c) return "";
  if (c.kind() != json::Kind::string) return std::string(name) + " is not a text";
  // Copied into the caller's string, because the document the cell belongs to is local to the
  // reading function and gone when it returns.
  out = c.text();
  return "";
}

// Parses a request body that must be one JSON object.
std::string readObject(std::string_view body, json::Document& doc) {
  if (auto parsed = doc.parse(std::string(body), json::Mode::exactlyOne); !parsed) {
    return parsed.error();
  }
  if (doc.root().kind() != json::Kind::object) return "the body is not a JSON object";
  return "";
}

// Reads the members the demo needs; others are skipped. Returns a failure text or "".
std::string readQueryRequest(std::string_view body, QueryRequest& q) {
  json::Document doc;
  if (std::string err = readObject(body, doc); !err.empty()) return err;
  json::Cell root = doc.root();
  // Each member is written to q as it is read, so after a failure q may be half filled; the caller
  // drops it and sends the failure text.
  if (std::string err = readText(root, "workspace_uuid", q.workspace); !err.empty()) return err;
  if (json::Cell echo = root.find("echo_explain")) {
    if (echo.kind() != json::Kind::boolean) return "echo_explain is not a boolean";
    q.echoExplain = echo.isTrue();
  }
  json::Cell queries = root.find("queries");
  // No list and an empty list are both accepted here. The query stays empty and is answered later
  // as an unknown query, after the workspace check.
  if (!queries) return "";
  if (queries.kind() != json::Kind::array) return "queries is not a list";
  if (queries.size() == 0) return "";
  json::Cell opt = *queries.elements().begin();  // one query per request
  if (opt.kind() != json::Kind::object) return "a query is not an object";
  if (std::string err = readText(opt, "Query", q.query); !err.empty()) return err;
  if (std::string err = readText(opt, "MaxDuration", q.maxDuration); !err.empty()) return err;
  if (json::Cell points = opt.find("MaxPoint")) {
    // The kind is tested first, so a quoted "1000" is refused although its text is an integer.
    // Without the member maxPoint stays 0.
    if (points.kind() != json::Kind::number || !json::parseInt64(points.text(), &q.maxPoint)) {
      return "MaxPoint is not an integer";
    }
  }
  return "";
}

std::string readTokenCheck(std::string_view body, std::string& workspace, std::string& token) {
  json::Document doc;
  if (std::string err = readObject(body, doc); !err.empty()) return err;
  // readText takes an absent member as success, so presence has to be tested before it. An empty
  // text passes this test and is then refused as a wrong token, with 401 instead of 400.
  if (!doc.root().find("workspace_uuid") || !doc.root().find("token")) {
    return "workspace_uuid and token are required";
  }
  if (std::string err = readText(doc.root(), "workspace_uuid", workspace); !err.empty()) return err;
  return readText(doc.root(), "token", token);
}

// Returns a view into s, so s must outlive it. Blank input is handled first because substr would
// throw on npos; "  a b \n" has its first and last kept characters at 2 and 4, which gives the 3
// characters "a b".
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Two hosts, five samples ten seconds apart. Canned (now unset): from kT0 on. Live: ending at
// the last full ten seconds, the values of a sample fixed by its time, and the newest one's
// user share moving with the current second (a sample still being filled).
std::string cpuSeries(std::optional<std::int64_t> now) {
  std::string s;
  const char* hosts[] = {"web1", "web2"};
  const int cores[] = {8, 16};
  // Integer division drops the part below ten seconds: now = 1700000012345 gives 1700000010000,
  // less 40000 is 1699999970000, and the fifth sample lands on 1700000010000.
  const std::int64_t first = now ? *now / 10000 * 10000 - 40000 : kT0;
  for (int h = 0; h < 2; ++h) {
    if (h) s += ',';
    s += fmt::format(
        R"({{"name":"cpu","tags":{{"host":"{}"}},"columns":["time","usage_idle","usage_user","cores"],"values":[)",
        hosts[h]);
    for (int i = 0; i < 5; ++i) {
      const std::int64_t time = first + 10000 * i;
      // Values are kept in hundredths, so no floating-point rounding gets into the text. The first
      // canned web1 row has idle 90.00 and user 4.50, the last web2 row 95.50 and 8.50.
      std::int64_t idle = 9000 + 250 * h + 75 * i, user = 450 + 125 * i - 100 * h;
      if (now) {
        // The sample's ten-second number, shifted by 7 for the second host so that the two hosts
        // differ. A sample that appears in two overlapping replies has the same k and thus the
        // same base values.
        const std::int64_t k = time / 10000 + 7 * h;
        idle = 8800 + (k * 37) % 700;
        user = 300 + (k * 53) % 500;
        // At now = 1700000012345 the second's last digit is 2, which adds 80 hundredths, or 0.80.
        // Once a newer sample exists this one falls back to its base value.
        if (i == 4) user += (*now / 1000 % 10) * 40;
      }
      s += fmt::format("{}[{},{},{},{}]", i ? "," : "", time, cents(idle), cents(user), cores[h]);
    }
    s += "]}";
  }
  return s;
}

std::string memSeries() {
  std::string s =
      R"({"name":"mem","tags":{"host":"db1"},"columns":["time","used_percent","available","host"],"values":[)";
  for (int i = 0; i < 5; ++i) {
    // Used percent climbs from 61.20 to 62.60 while available falls from 8 GiB by 100 MiB a row.
    // The host is given twice, as a tag and as a column.
    s += fmt::format("{}[{},{},{},\"db1\"]", i ? "," : "", kT0 + 10000 * i, cents(6120 + 35 * i),
                     std::int64_t(8589934592) - std::int64_t(104857600) * i);
  }
  return s + "]}";
}

std::string measurementSeries() {
  return R"({"name":"measurements","columns":["name"],"values":[["cpu"],["mem"],["disk"]]})";
}

// The messages hold quotes and angle brackets, so they go through jsonText; pasted raw, the quotes
// in the last one would end the JSON text early.
std::string logSeries() {
  struct Line {
    const char* status;
    const char* message;
    const char* host;
  };
  const Line lines[] = {
      {"info", "GET /index.html 200 0.012s", "web1"},
      {"warn", "an upstream response is buffered to a temporary file", "web1"},
      {"error", "connect() failed (111: Connection refused) while connecting to upstream", "web2"},
      {"info", "GET /api/v1/items?page=2 200 0.034s", "web2"},
      {"info", "POST /login 302 \"Mozilla/5.0\" <redirect> & done", "web1"},
  };
  std::string s = R"({"name":"nginx","columns":["time","status","message","host"],"values":[)";
  for (int i = 0; i < 5; ++i) {
    s += fmt::format("{}[{},{},{},{}]", i ? "," : "", kT0 + 5000 * i, jsonText(lines[i].status),
                     jsonText(lines[i].message), jsonText(lines[i].host));
  }
  return s + "]}";
}

// Rows without a time column, with nested objects, lists, empty ones and nulls as cells. The
// adjacent literals join into one text, so the commas between rows must stay inside them.
std::string objectSeries() {
  return R"({"name":"HOST","columns":["name","os","cpu_cores","labels","ips","last_error"],"values":[)"
         R"(["web1","linux",8,{"env":"prod","team":"web"},["10.0.0.11","10.0.0.12"],null],)"
         R"(["web2","linux",16,{"env":"prod"},["10.0.0.21"],null],)"
         R"(["db1",null,32,{},[],"disk almost full"]]})";
}

// A series per host that plays well: a minute of samples one second apart, four numeric
// columns moving at different paces and a text column that changes now and then. Canned (now
// unset): from kT0 on; live: the minute up to the current second, each sample's values fixed
// by its time, so the rows move on with the clock.
std::string systemSeries(std::optional<std::int64_t> now) {
  // Sixty samples span 59 seconds, so the last one, i = 59, falls on the current full second.
  const std::int64_t first = now ? *now / 1000 * 1000 - 59000 : kT0;
  std::string s;
  const char* hosts[] = {"web1", "web2"};
  for (int h = 0; h < 2; ++h) {
    if (h) s += ',';
    s += fmt::format(
        R"({{"name":"system","tags":{{"host":"{}"}},"columns":["time","load1","cpu_pct","mem_pct","net_kbps","state"],"values":[)",
        hosts[h]);
    for (int i = 0; i < 60; ++i) {
      // Counted from kT0, so canned rows run from 0 to 59 and a live sample keeps its number, and
      // with it its values, as the window slides over it.
      const std::int64_t second = (first - kT0) / 1000 + i;
      const double t = double(second % 1000000) + 17.0 * h;
      const double cpu = 45 + 30 * std::sin(t / 5.0) + 10 * std::sin(t * 1.7);
      const double load = 1.5 + cpu / 40 + 0.3 * std::cos(t / 2.0);
      const double mem = 55 + 0.25 * double(second % 60) + 3 * std::sin(t / 9.0);
      const double net =
          800 + 600 * std::sin(t / 3.0) * std::sin(t / 11.0) + 150 * std::cos(t * 2.3);
      // cpu stays between 5 and 85, so all three states can occur. The first canned web1 row has t
      // = 0: cpu 45.0, mem 55.0, net 950, state ok.
      const char* state = cpu > 70 ? "busy" : cpu < 25 ? "idle" : "ok";
      s += fmt::format("{}[{},{:.2f},{:.1f},{:.1f},{:.0f},\"{}\"]", i ? "," : "", first + 1000 * i,
                       load, cpu, mem, net, state);
    }
    s += "]}";
  }
  return s;
}

// series must be finished JSON, as it is inserted unquoted. explain is JSON too but is sent as a
// quoted text, and an empty one leaves raw_query out altogether.
std::string envelope(const std::string& series, const std::string& explain, std::string_view cost) {
  std::string out = R"({"content":[{"series":[)" + series + "]";
  if (!explain.empty()) out += ",\"raw_query\":" + jsonText(explain);
  return out + ",\"cost\":" + jsonText(cost) + "}]}";
}

// A function named json does not hide the namespace: a name before :: is looked up among
// namespaces and types only.
Reply json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

}  // namespace

DemoService::DemoService(DemoOptions options) : options_(std::move(options)) {
  if (options_.manifestVersion.empty()) options_.manifestVersion = build::version;
  if (options_.bigRows > 0) {
    // Built once here, since formatting many rows on each request would be slow. With bigRows at 0
    // the pointer stays null and the big query is answered as unknown.
    big_ = std::make_shared<const std::string>(
        makeBigReply(options_.bigRows, options_.bigSeries, options_.bigShape));
  }
}

Reply DemoService::operator()(const RecordedRequest& req) const {
  if (req.method == "GET" && req.path == "/korqcli/version") {
    Reply r =
        json(200, fmt::format(R"({{"version": {}, "build_at": {}}})",
                              jsonText(options_.manifestVersion), jsonText(build::buildTime)));
    r.delay = options_.manifestDelay;
    return r;
  }
  if (req.method == "POST" && req.path == "/v1/check/clitoken") {
    std::string workspace, token;
    if (std::string err = readTokenCheck(req.body, workspace, token); !err.empty()) {
      return json(400, R"({"message":)" + jsonText("bad request: " + err) + "}");
    }
    // Both values must match. The delay set below applies to acceptance and refusal alike, but a
    // malformed body has already been answered without it.
    Reply r = workspace == demo::workspace && token == demo::token
                  ? json(200, "{}")
                  : json(401, R"({"message":"invalid token"})");
    r.delay = options_.tokenDelay;
    return r;
  }
  if (req.method == "POST" && req.path == "/v1/query") {
    QueryRequest q;
    if (std::string err = readQueryRequest(req.body, q); !err.empty()) {
      return json(400, R"({"error_code":"kodo.bad_request","message":)" + jsonText(err) + "}");
    }
    if (q.workspace != demo::workspace) {
      return json(401, R"({"error_code":"auth","message":"invalid workspace"})");
    }
    // Matching ignores case and outer blanks, so " M::CPU\n" finds "m::cpu". The error for an
    // unknown query quotes the trimmed text in its own case.
    const std::string text = ascii::lowered(trimmed(q.query));
    const auto live = [&]() -> std::optional<std::int64_t> {
      if (!options_.now) return std::nullopt;
      return options_.now();
    };
    // what and name are pasted in unescaped, so they must be plain words; the duration comes from
    // the client and is quoted properly. A cpu query with limit 1000 and duration 168h gives
    // {"measurement":"cpu","limit":1000,"duration":"168h"}.
    const auto explain = [&](std::string_view what, std::string_view name) {
      if (!q.echoExplain) return std::string();
      return fmt::format(R"({{"{}":"{}","limit":{},"duration":{}}})", what, name, q.maxPoint,
                         jsonText(q.maxDuration));
    };
    if (text == "m::cpu")
      return json(200, envelope(cpuSeries(live()), explain("measurement", "cpu"), "12ms"));
    if (text == "m::system")
      return json(200, envelope(systemSeries(live()), explain("measurement", "system"), "9ms"));
    if (text == "m::mem")
      return json(200, envelope(memSeries(), explain("measurement", "mem"), "3ms"));
    if (text == "show_measurement()") {
      return json(200, envelope(measurementSeries(), explain("show", "measurement"), "1ms"));
    }
    if (text == "l::nginx" || text == "l::") {
      return json(200, envelope(logSeries(), explain("source", "nginx"), "7ms"));
    }
    if (text == "o::host")
      return json(200, envelope(objectSeries(), explain("class", "host"), "5ms"));
    if (text == "m::big" && big_) {
      if (!q.echoExplain) {
        Reply r;
        // The reply holds a reference to the prepared body instead of copying it.
        r.sharedBody = big_;
        return r;
      }
      // The shared body is const and serves other requests, so the explain text goes into a copy.
      std::string body = *big_;
      // The canned body ends with `,"cost":"42ms"}]}`: the explain text goes before it.
      body.insert(body.rfind(",\"cost\""),
                  ",\"raw_query\":" + jsonText(explain("measurement", "big")));
      return json(200, std::move(body));
    }
    return json(400, R"({"error_code":"kodo.parse_error","message":)" +
                         jsonText("unknown query: " + std::string(trimmed(q.query))) + "}");
  }
  // Reached for a known path with another method too, such as GET on the query path.
  return notFoundReply();
}

// Names are matched exactly, case included; an unknown one returns false and leaves out unchanged.
bool parseBigShape(std::string_view text, BigShape& out) {
  if (text == "mixed") {
    out = BigShape::mixed;
  } else if (text == "wide") {
    out = BigShape::wide;
  } else if (text == "names") {
    out = BigShape::names;
  } else {
    return false;
  }
  return true;
}

std::string makeBigReply(std::size_t rows, std::size_t series, BigShape shape) {
  // Indexed by the numeric value of the shape, so the entries must keep the order of the BigShape
  // values: mixed, wide, names.
  static constexpr const char* kColumns[] = {
      R"("columns":["time","value","count","note"],"values":[)",
      R"("columns":["time","value","bytes","status"],"values":[)",
      R"("columns":["name"],"values":[)",
  };
  static constexpr const char* kStatus[] = {"healthy", "warning", "critical", "unknown"};
  // Estimated bytes per row, used just to reserve memory; a wrong estimate costs regrowth or spare
  // room, not correctness.
  const std::size_t perRow = shape == BigShape::wide ? 56 : shape == BigShape::names ? 26 : 48;
  std::string out;
  out.reserve(64 + series * (120 + rows * perRow));
  // Appends through the string itself, so it stays valid when the buffer moves and can be mixed
  // with the += below.
  auto it = std::back_inserter(out);
  out += R"({"content":[{"series":[)";
  for (std::size_t s = 0; s < series; ++s) {
    if (s) out += ',';
    out += R"({"name":"big",)";
    if (series > 1) fmt::format_to(it, R"("tags":{{"host":"h{}"}},)", s);
    out += kColumns[static_cast<int>(shape)];
    for (std::size_t i = 0; i < rows; ++i) {
      // Spreads the values without a random source, so the same arguments give the same body.
      const std::uint64_t k = i * 7919 + s * 104729;
      const char* sep = i ? "," : "";
      const std::int64_t t = kT0 + std::int64_t(i) * 1000;
      switch (shape) {
        case BigShape::mixed:
          // Row 1 of series 0 has k = 7919 and becomes [1700000001000,79.19,2757,"row 1"], the
          // count being 919 * 3.
          fmt::format_to(it, "{}[{},{}.{:02},{},\"row {}\"]", sep, t, k % 100000 / 100, k % 100,
                         k % 1000 * 3, i);
          break;
        case BigShape::wide: {
          // A float of up to 5 integer digits and 7 decimals, a third of them negative, and
          // an integer of up to 11 digits.
          const std::uint64_t h = (k * 0x9E3779B97F4A7C15ull) >> 20;
          // The unsigned product wraps by definition, and the shift leaves 44 bits to cut the
          // digits from. The status index runs 0,1,2,3,0,1,2 over seven rows, so "unknown" comes
          // up half as often as the others.
          fmt::format_to(it, "{}[{},{}{}.{:07},{},\"{}\"]", sep, t, h % 3 ? "" : "-", h % 100000,
                         h / 100000 % 10000000, h % 100000000000ull, kStatus[i % 7 % 4]);
          break;
        }
        case BigShape::names:
          // Row 1 of series 0 gives host-007919.example. As 7919 shares no factor with 1000000,
          // names within a series repeat only after a million rows.
          fmt::format_to(it, "{}[\"host-{:06}.example\"]", sep, k % 1000000);
          break;
      }
    }
    out += "]}";
  }
  // The query handler looks for the cost member from the end to insert the explain text; if this
  // tail lost it, the search would give npos and the insert would throw.
  out += R"(],"cost":"42ms"}]})";
  return out;
}
}  // namespace korq::tools
