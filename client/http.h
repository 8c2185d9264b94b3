#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace korq::http {

// The most a reply body may hold, decoded (after decompression). A query reply of a million
// rows is about 40 MB; the token check and the release manifest need a few bytes.
inline constexpr std::size_t kQueryBodyLimit = std::size_t(256) << 20;
inline constexpr std::size_t kSmallBodyLimit = std::size_t(1) << 20;

// One HTTP exchange as the client layers see it. Tests replace the transport with a fake;
// the real one is libcurl.
struct Request {
  std::string method;  // "GET" or "POST"
  std::string url;     // absolute http:// or https:// URL
  std::string body;    // sent as is (POST); no header of our own is added
  // The exchange fails as soon as the decoded reply body would grow beyond this many bytes.
  std::size_t bodyLimit = kQueryBodyLimit;
  // Time limit of the whole exchange (connect, send, receive, read); zero means none, unset
  // means the transport's own.
  std::optional<std::chrono::nanoseconds> timeout = std::nullopt;
};

struct Response {
  long status = 0;
  std::string body;  // whole body, already decoded if the server compressed it
};

// The text of an exchange stopped by requestCancel(), shown as it stands.
inline constexpr std::string_view kCancelledText = "query cancelled";

class Transport {
 public:
  virtual ~Transport() = default;
  // Sends the request and waits for the whole reply (any status). Fails when no reply came,
  // e.g. `Post "URL": ...`, or with kCancelledText when requestCancel() stopped it.
  virtual Result<Response> send(const Request& req) = 0;
  // Whether requestCancel() stopped the last send().
  virtual bool lastCancelled() const = 0;
  // Stops the exchange in progress, if any, as soon as possible. Async-signal-safe: only
  // sets a flag that the transfer checks; a later send() starts with the flag cleared.
  virtual void requestCancel() = 0;
};

// The query client: one reused connection, no proxy, TLS verified, compressed replies
// accepted; a 30-second limit for a request without its own.
std::unique_ptr<Transport> newQueryTransport();

// The client for the release manifest: the environment's proxy settings apply, TLS is
// verified, connect limit 2 s, whole exchange 3 s for a request without its own: the update
// notice is a courtesy and must not hold up start-up.
std::unique_ptr<Transport> newManifestTransport();

// The failure text of a reply body beyond limit, after the method and URL:
// "reply body larger than the limit of 1 MiB".
std::string bodyLimitText(std::size_t limit);

// "HTTP 500 Internal Server Error"; "HTTP 599" for a code without a registered reason.
std::string statusLine(long status);

// baseURL with its path replaced by path (scheme, user, host, port, query and fragment kept).
// Fails with a parse error text for anything that is not an http or https URL.
Result<std::string> endpointURL(std::string_view baseURL, std::string_view path);

}  // namespace korq::http
