#include "client/client.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "build_info.h"
#include "client/fake_transport.h"
#include "tests/support/show_fixture.h"
#include "tests/support/slowdown.h"

namespace korq {
namespace {

using testing::red;
using testing::yellow;
using namespace std::chrono_literals;

struct ClientFixture : testing::ShowFixture {
  Config cfg;
  QuerySettings query;
  http::FakeTransport net;
  ClientContext client{cfg, query, sink, net, log.logger, views};

  ClientFixture() {
    cfg.workspaces.clear();
    for (auto [desc, wsid, token] :
         {std::tuple{"prod", "wksp_p", "tkn_prod_0123456789abcdef0123456789ab"},
          std::tuple{"dev", "wksp_d", "tkn_dev_secret"}, std::tuple{"tiny", "wksp_t", "1234567"}}) {
      Workspace w;
      w.desc = desc;
      w.wsid = wsid;
      w.token = token;
      w.https = false;
      w.host = std::string("svc.") + desc + ":8080/ignored?x=1";
      cfg.workspaces.push_back(w);
    }
    deriveBaseURLs(cfg);
    cfg.selectWorkspace(0);
    cfg.timeout = 5s;
  }
  std::string sentQuery(std::size_t i = 0) {
    const std::string& b = net.requests().at(i).body;
    auto at = b.find("\"Query\":\"");
    auto end = b.find("\",\"DisableMultipleField\"");
    return b.substr(at + 9, end - at - 9);
  }
};

TEST(DoQuery, NamespacePrefixRules) {
  struct Case {
    std::string prefix, query, sent;
  } cases[] = {
      {"M::", "cpu", "M::cpu"},
      {"M::", "show_measurement()", "show_measurement()"},
      {"M::", "SHOW_MEASUREMENT()", "SHOW_MEASUREMENT()"},
      {"M::", "show", "M::show"},
      // a query that names its namespace keeps it, in any letter case
      {"O::", "M::cpu", "M::cpu"},
      {"M::", "M::cpu", "M::cpu"},
      {"M::", "l::nginx", "l::nginx"},
      {"M::", "S::x", "S::x"},
      {"M::", "X::cpu", "M::X::cpu"},
      {"M::", "M:cpu", "M::M:cpu"},
      {"M::", "metric::cpu", "M::metric::cpu"},
      {"", "L::nginx", "L::nginx"},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    f.query.queryPrefix = c.prefix;
    f.net.reply(200, R"({"content":[]})");
    EXPECT_TRUE(doQuery(f.client, c.query));
    EXPECT_EQ(f.sentQuery(), c.sent) << c.query;
    EXPECT_EQ(f.net.requests()[0].method, "POST");
    EXPECT_EQ(f.net.requests()[0].url, "http://svc.prod:8080/v1/query?x=1");
    EXPECT_EQ(f.net.requests()[0].timeout, 5s);
    EXPECT_EQ(f.take(), "");
  }
}

TEST(DoQuery, ServiceErrorsInEachView) {
  struct Case {
    OutputMode mode;
    long status;
    std::string body, out;
  } cases[] = {
      {OutputMode::pretty, 500, R"({"error_code":"x","message":"y"})", red("[x] y\n")},
      {OutputMode::play, 400, "{}", red("[] \n")},
      {OutputMode::json, 500, R"({"message":"y","error_code":"x"})",
       red("{\n    \"error_code\": \"x\",\n    \"message\": \"y\"\n}\n")},
      // Not the service's error reply: the status is named beside the reading failure.
      {OutputMode::pretty, 404, "<html>not found</html>",
       red("HTTP 404 Not Found: invalid character '<' looking for beginning of value at offset "
           "0\n")},
      {OutputMode::pretty, 302, "", red("HTTP 302 Found: unexpected end of JSON input\n")},
      {OutputMode::pretty, 599, "<",
       red("HTTP 599: invalid character '<' looking for beginning of value at "
           "offset 0\n")},
      {OutputMode::pretty, 500, R"({"error_code":"x"} trailing)", ""},
      // The service's own texts cannot drive the terminal, and a long one is cut.
      {OutputMode::pretty, 500, R"({"error_code":"e\u001b[2J","message":"two\nlines\r\u0007"})",
       red("[e\\x1b[2J] two\nlines\\r\\a\n")},
      {OutputMode::pretty, 500,
       R"({"error_code":"x","message":")" + std::string(10000, 'm') + "\"}",
       red("[x] " + std::string(4096, 'm') + "... (5904 more bytes not shown)\n")},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    f.settings.outputMode = c.mode;
    f.net.reply(c.status, c.body);
    doQuery(f.client, "cpu");
    std::string out = f.take();
    if (c.out.empty()) {
      EXPECT_EQ(out.rfind("\x1b[31m", 0), 0u) << out;  // a read failure, in red
    } else {
      EXPECT_EQ(out, c.out) << c.body;
    }
  }
}

TEST(DoQuery, FailuresAreRedAndLoggedAndQueryIsKept) {
  ClientFixture f;
  f.query.queryPrefix = "M::";
  f.net.fail(
      "Post \"http://svc.prod:8080/v1/query?x=1\": Operation timed out after 5000 milliseconds");
  doQuery(f.client, "cpu");
  EXPECT_EQ(f.take(), red("Post \"http://svc.prod:8080/v1/query?x=1\": Operation timed out after "
                          "5000 milliseconds\n"));
  EXPECT_EQ(f.sentQuery(), "M::cpu");
  auto lines = f.log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("ERROR\tPost ", 0), 0u);
  EXPECT_EQ(lines.front(), "DEBUG\tquery cpu");

  // A host that is not a URL: logged, nothing printed, nothing sent.
  f.cfg.workspaces[0].baseURL = "http://a b";
  doQuery(f.client, "cpu");
  EXPECT_EQ(f.take(), "");
  EXPECT_EQ(f.net.requests().size(), 1u);
}

TEST(DoQuery, OutputIsFlushedBeforeEveryExchange) {
  ClientFixture f;
  std::vector<int> flushesAtSend;
  f.net.onSend = [&](const http::Request&) { flushesAtSend.push_back(f.console.flushes); };
  f.net.reply(200, "").reply(200, R"({"content":[]})").reply(200, "{}");
  EXPECT_TRUE(checkToken(f.client));
  doQuery(f.client, "cpu");
  showVersionInfo(f.sink, f.net, "https://rel.example");
  EXPECT_EQ(flushesAtSend, (std::vector<int>{1, 2, 3}));
}

TEST(DoQuery, ZeroTimeoutMeansNoLimitAndTokensNeverReachTheLog) {
  ClientFixture f;
  f.cfg.timeout = 0s;
  f.net.reply(200, R"({"content":[{"series":[{"name":"x","columns":["v"],"values":[["y"]]}]}]})");
  doQuery(f.client, "cpu");
  EXPECT_EQ(f.net.requests()[0].timeout, 0s);
  EXPECT_EQ(f.take(), "x\n-------------------\ny\n---------\n1 rows, cost \n");
  f.net.reply(200, "");
  EXPECT_TRUE(checkToken(f.client));
  EXPECT_EQ(f.net.requests()[1].timeout, 0s);
  for (const auto& w : f.cfg.workspaces) EXPECT_EQ(f.log.all().find(w.token), std::string::npos);
}

// Success is a 2xx reply that can be read; everything else fails the query.
TEST(DoQuery, ReportsFailure) {
  struct Case {
    std::string name;
    long status;  // 0: no reply
    std::string body;
    bool ok;
  } cases[] = {
      {"a result", 200, R"({"content":[{"series":[]}]})", true},
      {"an empty result", 200, R"({"content":null})", true},
      {"an error reply", 500, R"({"error_code":"x","message":"y"})", false},
      {"an unreadable error reply", 502, "<html>", false},
      {"an unreadable reply", 200, "not json", false},
      {"no reply", 0, "", false},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    if (c.status) {
      f.net.reply(c.status, c.body);
    } else {
      f.net.fail("Post \"http://svc.prod:8080/v1/query?x=1\": query cancelled");
    }
    EXPECT_EQ(doQuery(f.client, "cpu"), c.ok) << c.name;
  }
  ClientFixture f;
  f.cfg.workspaces[0].baseURL = "http://a b";
  EXPECT_FALSE(doQuery(f.client, "cpu"));
}

TEST(CheckToken, Outcomes) {
  const std::string page = "<html>\n" + std::string(50000, 'p');
  struct Case {
    long status;  // 0: transport failure
    std::string body, out;
    std::optional<std::string> fault;
  } cases[] = {
      {200, "", "", std::nullopt},
      {204, "<anything>", "", std::nullopt},
      {401, R"({"message":"bad token"})", red("bad token\n"),
       "invalid token or namespace on prod: wksp_p <> tkn_*******"},
      {403, "<html>no</html>",
       red("json parse failed: HTTP 403 Forbidden: invalid character '<' looking for beginning of "
           "value at offset 0: <html>no</html>\n"),
       "HTTP 403 Forbidden: invalid character '<' looking for beginning of value at offset 0"},
      // A long page is quoted in part; control characters show escaped.
      {502, page,
       red("json parse failed: HTTP 502 Bad Gateway: invalid character '<' looking for beginning "
           "of value at offset 0: " +
           page.substr(0, 4096) + "... (" + std::to_string(page.size() - 4096) +
           " more bytes not shown)\n"),
       "HTTP 502 Bad Gateway: invalid character '<' looking for beginning of value at offset 0"},
      {401, R"({"message":"\u001b]0;owned\u0007\u001b[2Jbad"})",
       red("\\x1b]0;owned\\a\\x1b[2Jbad\n"),
       "invalid token or namespace on prod: wksp_p <> tkn_*******"},
      // A body beyond the token check's 1 MiB limit ends the exchange.
      {401, std::string((1 << 20) + 1, ' '),
       red("Post \"http://svc.prod:8080/v1/check/clitoken?x=1\": reply body larger than the limit "
           "of 1 MiB\n"),
       "Post \"http://svc.prod:8080/v1/check/clitoken?x=1\": reply body larger than the limit of 1 "
       "MiB"},
      {0, "Post \"x\": Connection refused", red("Post \"x\": Connection refused\n"),
       "Post \"x\": Connection refused"},
  };
  for (const auto& c : cases) {
    ClientFixture f;
    if (c.status)
      f.net.reply(c.status, c.body);
    else
      f.net.fail(c.body);
    const Status checked = checkToken(f.client);
    EXPECT_EQ(checked.ok(), !c.fault) << c.body;
    EXPECT_EQ(checked.error(), c.fault.value_or("")) << c.body;
    EXPECT_EQ(f.take(), c.out);
    const auto& req = f.net.requests().at(0);
    EXPECT_EQ(req.timeout, 5s);  // the configured limit, not the transport's 30 s
    EXPECT_EQ(req.bodyLimit, std::size_t(1) << 20);
    EXPECT_EQ(req.url, "http://svc.prod:8080/v1/check/clitoken?x=1");
    EXPECT_EQ(req.body,
              R"({"workspace_uuid": "wksp_p", "token": "tkn_prod_0123456789abcdef0123456789ab"})");
  }
}

TEST(SwitchWorkspace, NotFoundRejectedAndSwitched) {
  ClientFixture f;
  switchWorkspace(f.client, "DEV");
  EXPECT_EQ(f.take(), red("namespace DEV not found\n"));
  switchWorkspace(f.client, "x\x1b[2J");  // a name typed or piped in shows escaped
  EXPECT_EQ(f.take(), red("namespace x\\x1b[2J not found\n"));
  EXPECT_TRUE(f.net.requests().empty());

  f.net.reply(401, R"({"message":"bad token"})");
  switchWorkspace(f.client, "dev");
  EXPECT_EQ(f.take(),
            red("bad token\n") +
                red("check token on dev failed:\ninvalid token or namespace on dev: wksp_d <> "
                    "tkn_*******\n\n") +
                red("namespace not switched!\n"));
  EXPECT_EQ(f.cfg.curWS()->desc, "prod");

  f.net.reply(200, "{}");
  switchWorkspace(f.client, "dev");
  EXPECT_EQ(f.take(), yellow("namespace switch to dev\n"));
  EXPECT_EQ(f.cfg.curWS()->desc, "dev");
  EXPECT_EQ(f.net.requests().back().url, "http://svc.dev:8080/v1/check/clitoken?x=1");
}

TEST(Workspaces, ListAndInfo) {
  ClientFixture f;
  showWorkspace(f.client);
  showWorkspace(f.client);
  EXPECT_EQ(f.take(), "prod\ndev\ntiny\nprod\ndev\ntiny\n");
  EXPECT_EQ(f.learned, (std::vector<std::string>{"prod", "dev", "tiny"}));

  showInfo(f.client);
  EXPECT_EQ(
      f.take(),
      "\n       name: prod\n  workspace: wksp_p\n       host: http://svc.prod:8080/ignored?x=1\n"
      "      token: tkn_*******\n\n");

  // At most the first four bytes show, and none of a token shorter than 12 bytes.
  const std::pair<std::string, std::string> masks[] = {
      {"", "*******"},
      {"123", "*******"},
      {"1234567", "*******"},
      {"12345678901", "*******"},
      {"123456789012", "1234*******"},
      {"tkn_0123456789abcdef0123456789abcdef", "tkn_*******"},
      {"\x1b[3Jxxxxxxxxxxx", "\\x1b[3J*******"},
  };
  for (const auto& [token, masked] : masks) EXPECT_EQ(maskToken(token), masked) << token;

  // A password in the host's userinfo never shows.
  f.cfg.curWS()->baseURL = "http://user:PW@127.0.0.1:18493";
  showInfo(f.client);
  EXPECT_NE(f.take().find("host: http://user:***@127.0.0.1:18493\n"), std::string::npos);

  // Names from the file show escaped like any other text.
  f.cfg.workspaces[1].desc = "dev\x1b]0;x\a";
  showWorkspace(f.client);
  EXPECT_EQ(f.take(), "prod\ndev\\x1b]0;x\\a\ntiny\n");
}

TEST(VersionNotice, ManifestOutcomes) {
  const std::string banner = "\n       Version: ";
  struct Case {
    long status;
    std::string body, tail;
  } cases[] = {
      {200, std::string(R"({"version":")") + build::version + R"(","build_at":"x"})", ""},
      {404, R"({"version":"v0.1"})",
       yellow("New version: v0.1 (release at )\n") +
           yellow("\nDownloading:\n\n\twget https://rel.example/korqcli/linux/korq -O korq\n\n")},
      {500, "{}",
       yellow("New version:  (release at )\n") +
           yellow("\nDownloading:\n\n\twget https://rel.example/korqcli/linux/korq -O korq\n\n")},
      {404, "<html>",
       red("Get online version failed:\nHTTP 404 Not Found: invalid character '<' looking for "
           "beginning of value at offset 0\n")},
      {200, R"({"version":"v9\u001b[2J","build_at":"now\r"})",
       yellow("New version: v9\\x1b[2J (release at now\\r)\n") +
           yellow("\nDownloading:\n\n\twget https://rel.example/korqcli/linux/korq -O korq\n\n")},
      {200, std::string(R"({"version":")") + std::string(1 << 20, 'v') + "\"}",
       red("Get online version failed:\nGet \"https://rel.example/korqcli/version\": reply body "
           "larger than the limit of 1 MiB\n")},
      {0, "Get \"https://rel.example/korqcli/version\": Could not resolve host",
       red("Get online version failed:\nGet \"https://rel.example/korqcli/version\": Could not "
           "resolve host\n")},
  };
  for (const auto& c : cases) {
    testing::ViewFixture f;
    http::FakeTransport net;
    if (c.status)
      net.reply(c.status, c.body);
    else
      net.fail(c.body);
    showVersionInfo(f.sink, net, "https://rel.example");
    std::string out = f.take();
    ASSERT_EQ(out.rfind(banner, 0), 0u);
    EXPECT_EQ(out.substr(out.find("\n\n", 1) + 2), c.tail) << c.body;
    EXPECT_EQ(net.requests().at(0).method, "GET");
    EXPECT_EQ(net.requests().at(0).url, "https://rel.example/korqcli/version");
  }
}

// Start-up fetches the manifest on a thread of its own while the token check runs on the
// caller's, and prints exactly what the fetch in place prints, only when asked to.
TEST(VersionCheck, FetchesBesideTheCallerAndPrintsTheSameNotice) {
  auto net = std::make_unique<http::FakeTransport>();
  http::FakeTransport& fake = *net;
  std::promise<void> tokenChecked;
  std::shared_future<void> checked = tokenChecked.get_future().share();
  std::thread::id fetchThread;
  bool sentBesideTheCheck = false;
  fake.onSend = [&](const http::Request&) {
    fetchThread = std::this_thread::get_id();
    // Ready only if the caller went on while this fetch was under way.
    sentBesideTheCheck = checked.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  };
  fake.reply(200, R"({"version":"v0.1","build_at":"2030"})");
  testing::ViewFixture f;
  VersionCheck check(std::move(net), "https://rel.example");
  tokenChecked.set_value();  // the token check, on this thread
  EXPECT_EQ(f.take(), "");   // the fetch thread prints nothing
  showVersionInfo(f.sink, check);
  EXPECT_TRUE(sentBesideTheCheck);
  EXPECT_NE(fetchThread, std::this_thread::get_id());
  EXPECT_EQ(fake.requests().at(0).url, "https://rel.example/korqcli/version");

  testing::ViewFixture inPlace;
  http::FakeTransport same;
  same.reply(200, R"({"version":"v0.1","build_at":"2030"})");
  showVersionInfo(inPlace.sink, same, "https://rel.example");
  EXPECT_EQ(f.take(), inPlace.take());

  // Dropped while the fetch is under way (a failed token check): the fetch is cancelled, then
  // joined. A fetch that is not cancelled gives up waiting, so the test fails and never hangs.
  std::promise<void> fetching, cancel;
  std::future<void> cancelled = cancel.get_future();
  bool cancelledWhileFetching = false;
  auto slow = std::make_unique<http::FakeTransport>();
  slow->onSend = [&](const http::Request&) {
    fetching.set_value();
    cancelledWhileFetching = cancelled.wait_for(testing::scaled(30s)) == std::future_status::ready;
  };
  slow->onCancel = [&] { cancel.set_value(); };
  slow->cancelled();
  {
    VersionCheck dropped(std::move(slow), "https://rel.example");
    fetching.get_future().wait();
  }
  EXPECT_TRUE(cancelledWhileFetching);
}

}  // namespace
}  // namespace korq
