#pragma once
// A loopback HTTP/HTTPS service for tests and the demo: scripted replies per method and
// path, every request recorded. It listens from the end of the constructor on and serves
// on background threads until the destructor.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korq::tools {

struct Reply {
  Reply() = default;
  Reply(int status_, std::string body_) : status(status_), body(std::move(body_)) {}

  int status = 200;
  std::string body;
  // Served instead of body when set: large bodies shared between replies without a copy.
  std::shared_ptr<const std::string> sharedBody;
  std::string contentType = "application/json";              // empty: no Content-Type header
  std::vector<std::pair<std::string, std::string>> headers;  // extra reply headers
  bool gzip = false;  // send the body gzip-compressed with "Content-Encoding: gzip"
  std::chrono::milliseconds delay{0};  // wait this long before replying
  bool drop = false;                   // close the connection without any reply
  // A chunked reply that never ends: the body (64 KiB of 'x' when empty) sent over and over
  // until the client goes away or the service stops.
  bool endless = false;
};

// A request as it arrived. The body bytes go through unchanged; nothing here is printed.
struct RecordedRequest {
  std::string method;
  std::string target;  // path with its query string, as on the request line
  std::string path;    // target without the query string
  std::vector<std::pair<std::string, std::string>> headers;  // as received
  std::string body;
  int remotePort = 0;  // the client's port: equal across requests on one connection

  bool hasHeader(std::string_view name) const;      // name compared ignoring case
  std::string header(std::string_view name) const;  // first value, or ""
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class TestService {
 public:
  enum Mode { Plain, Tls };
  struct Options {
    Mode mode = Plain;
    std::string host = "127.0.0.1";
    int port = 0;        // 0: an ephemeral port
    bool record = true;  // keep every request (the long-running demo turns this off)
  };

  TestService();
  explicit TestService(Mode mode);
  explicit TestService(const Options& options);
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // Failure to bind leaves the service not listening: port() is 0 and error() tells why.
  int port() const;
  const std::string& error() const;
  std::string baseHost() const;  // "127.0.0.1:PORT"
  std::string baseURL() const;   // "http://127.0.0.1:PORT" or "https://..."
  // The self-signed certificate of a Tls service (PEM), for a client that chooses to trust it.
  const std::string& certificatePem() const;

  // Queues a reply for method and path (path without query string). Queued replies are
  // used in order; the last one stays and answers every later request.
  void script(std::string method, std::string path, Reply reply);
  // Answers every request that no script matches; by default a 404 with a plain text body.
  void setFallback(Handler handler);

  // Requests are recorded before their reply is sent, so once a client has its reply
  // (or its failure) the request is here without any waiting.
  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  // Blocks until at least n requests have arrived or limit passes; true if they have.
  bool waitForRequests(std::size_t n, std::chrono::milliseconds limit) const;
  void clearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The reply to a request nobody scripted: 404 with a plain text body.
Reply notFoundReply();

// gzip-compresses text (for tests that build compressed bodies themselves).
std::string gzipCompress(std::string_view text);

// A gzip stream that inflates to `inflated` zero bytes, made without holding them: about a
// thousandth of that size. Send it with the header "Content-Encoding: gzip".
std::string gzipBomb(std::size_t inflated);

}  // namespace korq::tools
