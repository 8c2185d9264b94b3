#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "client/http.h"
#include "tests/support/slowdown.h"
#include "tools/test_service.h"

namespace korq::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using tools::Reply;
using tools::TestService;

Reply withDelay(std::chrono::milliseconds d, std::string body = "{}") {
  Reply r;
  r.body = std::move(body);
  r.delay = d;
  return r;
}

class QueryTransport : public ::testing::Test {
 protected:
  Result<Response> post(const std::string& path, std::string body,
                        std::optional<std::chrono::nanoseconds> timeout = std::nullopt) {
    return transport->send({.method = "POST",
                            .url = svc.baseURL() + path,
                            .body = std::move(body),
                            .timeout = timeout});
  }

  TestService svc;
  std::unique_ptr<Transport> transport = newQueryTransport();
};

TEST_F(QueryTransport, SendsTheBodyAsIsWithNoHeaderOfItsOwn) {
  // Above 1 MiB libcurl would ask "Expect: 100-continue" unless told not to.
  for (std::size_t size : {std::size_t(50), std::size_t(2) << 20}) {
    SCOPED_TRACE(size);
    svc.clearRequests();
    svc.script("POST", "/v1/query", Reply{201, "{\"content\":[]}"});
    std::string body(size, 'q');
    body.front() = '{';
    body.back() = '}';

    auto out = post("/v1/query?x=1", body);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->status, 201);
    EXPECT_EQ(out->body, "{\"content\":[]}");

    auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const auto& r = reqs[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/query?x=1");
    EXPECT_TRUE(r.body == body) << "body of " << r.body.size() << " bytes differs";
    EXPECT_EQ(r.header("Content-Length"), std::to_string(size));
    EXPECT_FALSE(r.hasHeader("Content-Type"));
    EXPECT_FALSE(r.hasHeader("Expect"));
    EXPECT_FALSE(r.hasHeader("Accept"));
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_THAT(r.header("Accept-Encoding"), HasSubstr("gzip"));
  }
}

TEST_F(QueryTransport, ReturnsDecodedAndLargeRepliesWhateverTheStatus) {
  std::string big(6 << 20, 'x');
  Reply gz{500, "{\"error_code\":\"x\",\"message\":\"compressed\"}"};
  gz.gzip = true;
  Reply large;
  large.sharedBody = std::make_shared<const std::string>(big);
  svc.script("POST", "/gz", gz);
  svc.script("POST", "/large", large);

  auto a = post("/gz", "{}");
  ASSERT_TRUE(a.ok()) << a.error();
  EXPECT_EQ(a->status, 500);
  EXPECT_EQ(a->body, "{\"error_code\":\"x\",\"message\":\"compressed\"}");

  auto b = post("/large", "{}");
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_TRUE(b->body == big) << "reply of " << b->body.size() << " bytes differs";

  auto c = post("/unscripted", "{}");
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->status, 404);
  EXPECT_EQ(c->body, "404 page not found\n");
}

// Hostile replies end the exchange as soon as the decoded body passes the request's limit:
// nothing beyond the limit is ever held, however small the bytes on the wire.
TEST_F(QueryTransport, BodyLimitHoldsForDecodedBodiesWhileTheyArrive) {
  constexpr std::size_t kMiB = std::size_t(1) << 20;
  static const std::string bomb = tools::gzipBomb(300 * kMiB);  // ~300 KB on the wire
  Reply gzipBomb{200, ""};
  gzipBomb.sharedBody = std::make_shared<const std::string>(bomb);
  gzipBomb.headers = {{"Content-Encoding", "gzip"}};
  Reply endless;
  endless.endless = true;
  Reply exact;
  exact.sharedBody = std::make_shared<const std::string>(kMiB, 'e');
  svc.script("POST", "/bomb", gzipBomb);
  svc.script("POST", "/endless", endless);
  svc.script("POST", "/exact", exact);

  struct Case {
    std::string path;
    std::size_t limit;
    std::string limitText;
  } cases[] = {
      {"/bomb", kQueryBodyLimit, "256 MiB"},  {"/bomb", kSmallBodyLimit, "1 MiB"},
      {"/endless", kSmallBodyLimit, "1 MiB"}, {"/endless", 100 * 1024, "100 KiB"},
      {"/exact", kMiB - 1, "1048575 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.limitText);
    // Without a limit on the body, these would run into the time limit.
    auto out = transport->send({"POST", svc.baseURL() + c.path, "{}", c.limit, 60s});
    ASSERT_FALSE(out.ok());
    EXPECT_FALSE(transport->lastCancelled());
    EXPECT_EQ(out.error(), "Post \"" + svc.baseURL() + c.path +
                               "\": HTTP 200 OK: reply body larger than the limit of " +
                               c.limitText);
  }
  // A body of exactly the limit arrives whole, and the handle serves the next exchange.
  auto fits = transport->send({"POST", svc.baseURL() + "/exact", "{}", kMiB});
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fits->body.size(), kMiB);
}

// Failures after the status line name it; one huge header line is named as such, like many
// small ones, not as a lack of memory.
TEST_F(QueryTransport, FailuresAfterTheStatusLineNameIt) {
  Reply rejected{401, std::string(2 << 20, 'p')};
  rejected.contentType = "text/html";
  Reply oneHugeHeader{200, "{}"};
  oneHugeHeader.headers = {{"X-Huge", std::string(1 << 20, 'h')}};
  Reply manyHeaders{200, "{}"};
  for (int i = 0; i < 3000; ++i)
    manyHeaders.headers.push_back({"X-H" + std::to_string(i), std::string(100, 'h')});
  svc.script("POST", "/rejected", rejected);
  svc.script("POST", "/huge", oneHugeHeader);
  svc.script("POST", "/many", manyHeaders);
  const std::pair<std::string, std::string> cases[] = {
      {"/rejected", "HTTP 401 Unauthorized: reply body larger than the limit of 1 MiB"},
      {"/huge", "Too large response headers"},
      {"/many", "Too large response headers"},
  };
  for (const auto& [path, want] : cases) {
    auto out = transport->send({"POST", svc.baseURL() + path, "{}", kSmallBodyLimit, 60s});
    ASSERT_FALSE(out.ok()) << path;
    EXPECT_NE(out.error().find(want), std::string::npos) << out.error();
    EXPECT_EQ(out.error().find("memory"), std::string::npos) << out.error();
  }
}

TEST_F(QueryTransport, ReusesOneConnection) {
  ASSERT_TRUE(post("/a", "{}").ok());
  ASSERT_TRUE(post("/b", "{}").ok());
  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].remotePort, reqs[1].remotePort);
}

TEST_F(QueryTransport, TimeLimitIsTheRequestsAndZeroMeansNone) {
  // The slow reply comes long after the limit: an outcome without it is the limit's doing.
  svc.script("POST", "/slow", withDelay(testing::scaled(10s)));
  svc.script("POST", "/late", withDelay(400ms, "{\"late\":true}"));

  auto slow = post("/slow", "{}", testing::scaled(200ms));
  ASSERT_FALSE(slow.ok());
  EXPECT_FALSE(transport->lastCancelled());
  EXPECT_THAT(slow.error(),
              StartsWith("Post \"" + svc.baseURL() + "/slow\": Operation timed out after "));

  // A reply later than that limit arrives with no limit (zero) and with the transport's own
  // (30 s, for a request without one): a limit holds for its own request only.
  const std::optional<std::chrono::nanoseconds> limits[] = {0ns, std::nullopt};
  for (const auto& limit : limits) {
    auto late = post("/late", "{}", limit);
    ASSERT_TRUE(late.ok()) << late.error();
    EXPECT_EQ(late->body, "{\"late\":true}");
  }
}

TEST_F(QueryTransport, CancelFromAnotherThreadStopsTheExchangeAndLeavesTheHandleUsable) {
  // The slow reply comes long after the cancel: an outcome without it is the cancel's doing.
  svc.script("POST", "/slow", withDelay(testing::scaled(10s)));
  // A cancel asked before a send does not touch that send.
  transport->requestCancel();
  ASSERT_TRUE(post("/first", "{}").ok());

  std::thread canceller([&] {
    ASSERT_TRUE(svc.waitForRequests(2, testing::scaled(5s)));
    transport->requestCancel();
  });
  auto out = post("/slow", "{}");
  canceller.join();
  EXPECT_FALSE(out.ok());
  EXPECT_TRUE(transport->lastCancelled());
  EXPECT_EQ(out.error(), "query cancelled");

  auto next = post("/next", "{}");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next->status, 404);
  auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].remotePort, reqs[1].remotePort);
  EXPECT_NE(reqs[1].remotePort, reqs[2].remotePort) << "the cancelled connection was reused";
}

TEST(TransportFailure, TextsNameMethodAndURL) {
  int closedPort;
  {
    TestService gone;
    closedPort = gone.port();
  }
  TestService svc;
  Reply drop;
  drop.drop = true;
  svc.script("POST", "/drop", drop);
  svc.script("GET", "/drop", drop);
  const std::string refused = "127.0.0.1:" + std::to_string(closedPort);

  struct Case {
    std::string method, url, wantStart, wantEnd;
  } cases[] = {
      {"POST", svc.baseURL() + "/drop",
       "Post \"" + svc.baseURL() + "/drop\": Empty reply from server", ""},
      {"GET", svc.baseURL() + "/drop",
       "Get \"" + svc.baseURL() + "/drop\": Empty reply from server", ""},
      {"POST", "http://" + refused + "/v1/query",
       "Post \"http://" + refused + "/v1/query\": Failed to connect to 127.0.0.1 port ",
       "Couldn't connect to server"},
      // A password never shows in a failure.
      {"POST", "http://u:secret@" + refused + "/v1/query",
       "Post \"http://u:***@" + refused + "/v1/query\": Failed to connect",
       "Couldn't connect to server"},
  };
  auto transport = newQueryTransport();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.url);
    auto out = transport->send({c.method, c.url, ""});
    EXPECT_FALSE(out.ok());
    EXPECT_FALSE(transport->lastCancelled());
    if (c.wantEnd.empty()) {
      EXPECT_EQ(out.error(), c.wantStart);
    } else {
      EXPECT_THAT(out.error(), StartsWith(c.wantStart));
      EXPECT_THAT(out.error(), ::testing::EndsWith(c.wantEnd));
    }
  }
}

// A trusting client reaches the service, so a refusal below comes from verification alone.
long statusWithTrustedCertificate(const TestService& svc) {
  CURL* h = curl_easy_init();
  curl_blob ca{const_cast<char*>(svc.certificatePem().data()), svc.certificatePem().size(),
               CURL_BLOB_COPY};
  const std::string url = svc.baseURL() + "/korqcli/version";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(
      h, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  long status = 0;
  if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(h);
  return status;
}

TEST(TransportTls, SelfSignedCertificateIsRefused) {
  TestService svc(TestService::Tls);
  ASSERT_NE(svc.port(), 0) << svc.error();
  svc.script("GET", "/korqcli/version", Reply{200, "{}"});
  svc.script("POST", "/v1/query", Reply{200, "{}"});
  ASSERT_EQ(statusWithTrustedCertificate(svc), 200);

  auto q = newQueryTransport()->send({"POST", svc.baseURL() + "/v1/query", "{}"});
  EXPECT_FALSE(q.ok());
  EXPECT_EQ(q.error(), "Post \"" + svc.baseURL() +
                           "/v1/query\": SSL certificate problem: self-signed certificate");
  // On a loaded machine the handshake can outlast the release check's short limits; this test
  // is about the certificate, so a timed-out attempt is made again.
  Result<Response> m = fail("not sent");
  for (int attempt = 0; attempt < 5; ++attempt) {
    m = newManifestTransport()->send({"GET", svc.baseURL() + "/korqcli/version", ""});
    if (m.error().find("timeout") == std::string::npos &&
        m.error().find("timed out") == std::string::npos) {
      break;
    }
  }
  EXPECT_FALSE(m.ok());
  EXPECT_THAT(m.error(), HasSubstr("SSL certificate problem"));
  EXPECT_EQ(svc.requestCount(), 1u);  // only the trusting client got through
}

// Sets environment variables for one test and restores them afterwards.
class EnvGuard {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ManifestTransport, GetsThroughTheEnvironmentsProxyWhileQueriesGoDirect) {
  TestService origin, proxy;
  origin.script("GET", "/korqcli/version", Reply{200, "{\"version\":\"v2\"}"});
  origin.script("POST", "/v1/query", Reply{200, "{}"});
  proxy.setFallback([](const tools::RecordedRequest&) {
    return Reply{200, "{\"via\":\"proxy\"}"};
  });
  EnvGuard env;
  env.set("http_proxy", proxy.baseURL().c_str());
  env.set("no_proxy", nullptr);
  env.set("NO_PROXY", nullptr);

  auto manifest = newManifestTransport();
  auto m = manifest->send({"GET", origin.baseURL() + "/korqcli/version", ""});
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->body, "{\"via\":\"proxy\"}");
  auto viaProxy = proxy.requests();
  ASSERT_EQ(viaProxy.size(), 1u);
  EXPECT_EQ(viaProxy[0].method, "GET");
  EXPECT_EQ(viaProxy[0].target, origin.baseURL() + "/korqcli/version");  // proxy form
  EXPECT_EQ(viaProxy[0].body, "");
  EXPECT_FALSE(viaProxy[0].hasHeader("Content-Type"));
  EXPECT_FALSE(viaProxy[0].hasHeader("Content-Length"));

  auto q = newQueryTransport()->send({"POST", origin.baseURL() + "/v1/query", "{}"});
  ASSERT_TRUE(q.ok()) << q.error();
  EXPECT_EQ(proxy.requestCount(), 1u);
  EXPECT_EQ(origin.requestCount(), 1u);

  // Without a proxy the same transport reaches the origin, GET after the earlier GET.
  env.set("http_proxy", nullptr);
  auto direct = manifest->send({"GET", origin.baseURL() + "/korqcli/version", ""});
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_EQ(direct->body, "{\"version\":\"v2\"}");
}

// The release check is a courtesy: a request without a limit of its own gets the manifest
// transport's short one, so start-up never waits long for it.
TEST(ManifestTransport, GivesUpOnASlowReplyWithinItsOwnLimit) {
  TestService svc;
  // The reply comes long after the transport's limit: an outcome without it is the limit's doing.
  svc.script("GET", "/korqcli/version", withDelay(testing::scaled(10s)));
  auto manifest = newManifestTransport();
  auto out = manifest->send({"GET", svc.baseURL() + "/korqcli/version", ""});
  ASSERT_FALSE(out.ok());
  EXPECT_THAT(out.error(), StartsWith("Get \"" + svc.baseURL() +
                                      "/korqcli/version\": Operation timed out after "));
}

TEST(EndpointURL, ReplacesOnlyThePath) {
  struct Case {
    const char* base;
    std::string want;  // the URL, or the whole failure text
  } cases[] = {
      {"https://openapi.korq.example", "https://openapi.korq.example/v1/query"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/v1/query"},
      {"http://host:8080/x/y", "http://host:8080/v1/query"},
      {"https://h?a=1", "https://h/v1/query?a=1"},
      {"https://user:pw@h:1/p?q=1#frag", "https://user:pw@h:1/v1/query?q=1#frag"},
      {"http://[::1]:9/", "http://[::1]:9/v1/query"},
      {"https://a b", "parse \"https://a b\": bad hostname"},
      {"https://", "parse \"https://\": no host part in the URL"},
      {"https://h:99999",
       "parse \"https://h:99999\": port number was not a decimal number between 0 and 65535"},
      {"ftp://h", "parse \"ftp://h\": unsupported protocol scheme \"ftp\""},
      {"foo://h", "parse \"foo://h\": unsupported protocol scheme \"foo\""},
      {"", "parse \"\": bad scheme"},
      // Failures show the address without its password, and escaped.
      {"https://user:pw@h:99999",
       "parse \"https://user:***@h:99999\": port number was not a decimal number between 0 and "
       "65535"},
      {"http://h\x1b]0;t\x07", "parse \"http://h\\x1b]0;t\\a\": bad hostname"},
  };
  for (const auto& c : cases) {
    auto r = endpointURL(c.base, "/v1/query");
    EXPECT_EQ(r ? *r : r.error(), c.want) << c.base;
  }
}

}  // namespace
}  // namespace korq::http
