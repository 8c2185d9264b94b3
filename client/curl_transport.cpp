// The libcurl transport. One easy handle per transport, driven through a private multi
// handle so that a cancel request wakes the wait at once: requestCancel() sets a flag and
// writes a byte to a pipe that curl_multi_poll watches beside the transfer's sockets.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <new>
#include <string>

#include "client/body_buffer.h"
#include "client/curl_api.h"
#include "client/http.h"
#include "config/config.h"
#include "util/ascii.h"
#include "util/visible.h"

namespace korq::http {
namespace {

using namespace std::chrono_literals;

constexpr auto kQueryDefaultLimit = 30s;
constexpr long kManifestConnectMs = 2000;
constexpr long kManifestLimitMs = 3000;

struct Settings {
  bool directConnection;  // true: no proxy at all; false: the environment's proxy variables
  bool followRedirects;
  long connectLimitMs;             // 0: libcurl's default
  std::chrono::nanoseconds limit;  // of a request without its own
  long receiveBuffer;              // bytes libcurl reads at once; 0: its default (16 KiB)
};

// A large reply arrives in pieces of this size: each piece costs a read and a wait for the
// socket, so 16 KiB pieces cost thousands of each for a reply of tens of megabytes.
constexpr long kQueryReceiveBuffer = 256 << 10;

// "POST" -> "Post", as failures name the method.
std::string methodWord(const std::string& method) {
  std::string w = method;
  for (std::size_t i = 1; i < w.size(); ++i) w[i] = ascii::toLower(w[i]);
  return w;
}

// The URL as failures show it: a password is replaced by "***".
std::string shownURL(const CurlApi& api, const std::string& url) {
  CURLU* u = api.url();
  std::string shown = url;
  char* password = nullptr;
  if (api.url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      api.url_get(u, CURLUPART_PASSWORD, &password, 0) == CURLUE_OK) {
    char* out = nullptr;
    if (api.url_set(u, CURLUPART_PASSWORD, "***", 0) == CURLUE_OK &&
        api.url_get(u, CURLUPART_URL, &out, 0) == CURLUE_OK) {
      shown = out;
    }
    api.free(out);
  }
  api.free(password);
  api.url_cleanup(u);
  return shown;
}

class CurlTransport final : public Transport {
 public:
  // Nothing of libcurl is touched before the first exchange.
  explicit CurlTransport(const Settings& s) : settings_(s) {}

  ~CurlTransport() override {
    if (api_) {
      if (easy_) api_->easy_cleanup(easy_);
      if (multi_) api_->multi_cleanup(multi_);
      api_->slist_free_all(headers_);
    }
    for (int fd : wake_) {
      if (fd >= 0) close(fd);
    }
  }

  // Loads libcurl if need be and makes the handles on the first exchange.
  Status ready() {
    if (easy_ && multi_) return {};
    auto api = curlApi();
    if (!api) return api.status();
    api_ = *api;
    if (!easy_) easy_ = api_->easy_init();
    if (!multi_) multi_ = api_->multi_init();
    if (!easy_ || !multi_) return fail("cannot create an HTTP handle");
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    // libcurl adds a form content type to every POST, "Expect: 100-continue" above 1 MiB
    // and "Accept: */*"; empty values remove them, so no header is ours.
    for (const char* h : {"Content-Type:", "Expect:", "Accept:"}) {
      headers_ = api_->slist_append(headers_, h);
    }
    api_->easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    api_->easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    api_->easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    api_->easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    api_->easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
    api_->easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    api_->easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
    api_->easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransport::onData);
    api_->easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    api_->easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    api_->easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlTransport::onProgress);
    api_->easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    if (settings_.directConnection) api_->easy_setopt(easy_, CURLOPT_PROXY, "");
    if (settings_.followRedirects) {
      api_->easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
      api_->easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
      api_->easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (settings_.connectLimitMs > 0) {
      api_->easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectLimitMs);
    }
    if (settings_.receiveBuffer > 0) {
      api_->easy_setopt(easy_, CURLOPT_BUFFERSIZE, settings_.receiveBuffer);
    }
    return {};
  }

  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<Response> send(const Request& req) override {
    cancel_.store(false);
    lastCancelled_ = false;
    drainWake();
    if (auto usable = ready(); !usable) {
      return fail(methodWord(req.method) + " \"" + req.url + "\": " + usable.error());
    }
    const std::string failurePrefix =
        methodWord(req.method) + " \"" + shownURL(*api_, req.url) + "\": ";

    body_.reset(req.bodyLimit);
    bodyLimit_ = req.bodyLimit;
    sized_ = false;
    overLimit_ = false;
    errbuf_[0] = '\0';
    api_->easy_setopt(easy_, CURLOPT_URL, req.url.c_str());
    if (req.method == "GET") {
      api_->easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else {
      // The body is sent from the caller's buffer, not copied; it outlives the transfer.
      api_->easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
      api_->easy_setopt(easy_, CURLOPT_POSTFIELDS, req.body.data());
      if (req.method != "POST") api_->easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    api_->easy_setopt(easy_, CURLOPT_TIMEOUT_MS, limitMs(req.timeout.value_or(settings_.limit)));

    const CURLcode rc = perform();
    api_->easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, nullptr);
    api_->easy_setopt(easy_, CURLOPT_POSTFIELDS, nullptr);

    Response r;
    if (rc == CURLE_OK) {
      api_->easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &r.status);
      r.body = body_.take();
    }
    body_.reset(0);
    lastCancelled_ = rc == CURLE_ABORTED_BY_CALLBACK && cancel_.load();
    if (lastCancelled_) return fail(std::string(kCancelledText));
    // Once the status line has come, a failure names it: a rejected token with a huge page
    // reads differently from a huge result.
    long status = 0;
    api_->easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    const std::string statusPrefix = status > 0 ? statusLine(status) + ": " : "";
    if (overLimit_) return fail(failurePrefix + statusPrefix + bodyLimitText(bodyLimit_));
    if (rc == CURLE_OUT_OF_MEMORY && !sized_) {
      // libcurl says "out of memory" for one header line past its own bound, while many
      // small ones past the bound for all headers get the accurate text.
      return fail(failurePrefix + statusPrefix + "Too large response headers");
    }
    if (rc != CURLE_OK) {
      return fail(failurePrefix + statusPrefix + (errbuf_[0] ? errbuf_ : api_->easy_strerror(rc)));
    }
    return r;
  }

  bool lastCancelled() const override { return lastCancelled_; }

  void requestCancel() override {
    const int saved = errno;
    cancel_.store(true);
    if (wake_[1] >= 0) {
      const char byte = 1;
      [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
    }
    errno = saved;
  }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free,
                "the cancel flag is set from signal handlers");

  static long limitMs(std::chrono::nanoseconds limit) {
    if (limit <= 0ns) return 0;
    // Round up, so a limit below one millisecond is not taken as "no limit".
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(limit).count();
    return ms > LONG_MAX ? LONG_MAX : long(ms);
  }

  void drainWake() {
    char buf[64];
    while (wake_[0] >= 0 && read(wake_[0], buf, sizeof buf) > 0) {
    }
  }

  // Runs the transfer to its end. A cancel ends it through the progress function while
  // data moves, or here between waits when libcurl is not calling that function (name
  // resolution, connecting, the TLS handshake). Removing an unfinished transfer makes
  // libcurl close its connection, so the handle is clean for the next request.
  CURLcode perform() {
    if (api_->multi_add_handle(multi_, easy_) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
      int running = 0;
      if (api_->multi_perform(multi_, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int pending = 0;
      while (CURLMsg* m = api_->multi_info_read(multi_, &pending)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy_) {
          result = m->data.result;
          finished = true;
        }
      }
      if (finished) break;
      if (cancel_.load()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      curl_waitfd extra{wake_[0], CURL_WAIT_POLLIN, 0};
      if (api_->multi_poll(multi_, &extra, wake_[0] >= 0 ? 1 : 0, 1000, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
    api_->multi_remove_handle(multi_, easy_);
    return result;
  }

  // Receives the body as decoded (libcurl inflates a compressed reply before this), so the
  // limit holds for what is kept in memory, however small the bytes on the wire.
  static size_t onData(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransport*>(self);
    const size_t n = size * count;
    try {
      if (!t->sized_) {
        // Content-Length only sizes the first allocation, never beyond the limit.
        t->sized_ = true;
        curl_off_t length = -1;
        if (t->api_->easy_getinfo(t->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0) {
          t->body_.reset(t->bodyLimit_, std::size_t(length));
        }
      }
      if (!t->body_.append(std::string_view(data, n))) {
        t->overLimit_ = true;
        return 0;  // libcurl ends the transfer with a write error
      }
    } catch (const std::bad_alloc&) {
      return 0;  // libcurl ends the transfer with a write error
    }
    return n;
  }

  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CurlTransport*>(self)->cancel_.load() ? 1 : 0;
  }

  Settings settings_;
  const CurlApi* api_ = nullptr;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  int wake_[2] = {-1, -1};
  std::atomic<bool> cancel_{false};
  bool lastCancelled_ = false;
  BodyBuffer body_;
  bool sized_ = false;
  std::size_t bodyLimit_ = kQueryBodyLimit;
  bool overLimit_ = false;
  char errbuf_[CURL_ERROR_SIZE] = {};
};

// "Bad hostname" -> "bad hostname", as failures read in a sentence.
std::string lowerFirst(std::string s) {
  if (!s.empty()) s[0] = ascii::toLower(s[0]);
  return s;
}

}  // namespace

std::unique_ptr<Transport> newQueryTransport() {
  return std::make_unique<CurlTransport>(Settings{.directConnection = true,
                                                  .followRedirects = false,
                                                  .connectLimitMs = 0,
                                                  .limit = kQueryDefaultLimit,
                                                  .receiveBuffer = kQueryReceiveBuffer});
}

std::unique_ptr<Transport> newManifestTransport() {
  return std::make_unique<CurlTransport>(
      Settings{.directConnection = false,
               .followRedirects = true,
               .connectLimitMs = kManifestConnectMs,
               .limit = std::chrono::milliseconds(kManifestLimitMs),
               .receiveBuffer = 0});
}

Result<std::string> endpointURL(std::string_view baseURL, std::string_view path) {
  const std::string base(baseURL);
  auto loaded = curlApi();
  // A failure shows the address escaped and without its password.
  const std::string shown = visible(maskedURL(base));
  if (!loaded) return fail("parse \"" + shown + "\": " + loaded.error());
  const CurlApi* api = *loaded;
  std::string url, fault;
  CURLU* u = api->url();
  char* scheme = nullptr;
  char* out = nullptr;
  CURLUcode rc = api->url_set(u, CURLUPART_URL, base.c_str(), 0);
  if (rc == CURLUE_UNSUPPORTED_SCHEME) {
    fault = "unsupported protocol scheme \"" + shown.substr(0, shown.find("://")) + "\"";
  } else if (rc != CURLUE_OK) {
    fault = lowerFirst(api->url_strerror(rc));
  } else if (api->url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
             (std::string_view(scheme) != "http" && std::string_view(scheme) != "https")) {
    fault = "unsupported protocol scheme \"" + std::string(scheme ? scheme : "") + "\"";
  } else if ((rc = api->url_set(u, CURLUPART_PATH, std::string(path).c_str(), 0)) != CURLUE_OK ||
             (rc = api->url_get(u, CURLUPART_URL, &out, 0)) != CURLUE_OK) {
    fault = lowerFirst(api->url_strerror(rc));
  } else {
    url = out;
  }
  api->free(out);
  api->free(scheme);
  api->url_cleanup(u);
  if (!fault.empty()) return fail("parse \"" + shown + "\": " + fault);
  return url;
}

}  // namespace korq::http
