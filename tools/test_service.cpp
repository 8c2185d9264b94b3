/*
 * Runs an HTTP or HTTPS server on its own thread and answers each request from what the test
 * prepared. A request is first copied into a plain record, then matched to a scripted reply, else
 * passed to the fallback handler, else answered with 404. The reply's fields then decide how it
 * goes out: late, compressed, without end, or not at all. Scripts and the fallback can be changed
 * while the server runs, and a test can wait until a number of requests has come in.
 */
#include "tools/test_service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <strings.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "tools/self_signed.h"

namespace korq::tools {
namespace {

// The sizes are compared first because strncasecmp would otherwise accept a name that merely
// begins with the other, and because a string_view need not end in a null byte.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// httplib adds these to the request headers itself; they were not on the wire.
bool isPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// The port is converted from network byte order. Other socket families give -1, which matches no
// real port.
int portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

// httplib hands a handler no socket. The connection of a request is found among the
// process's descriptors by its two port numbers and shut down, so the client sees the
// connection end with nothing received; httplib's own later write then fails quietly.
void dropConnection(const httplib::Request& req) {
  std::error_code ec;
  // Passing ec means that a directory that cannot be opened gives an empty loop instead of an
  // exception, and the connection then stays up.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t ln = sizeof local, pn = sizeof peer;
    // Descriptors that are not sockets fail the first call, and the listening socket, having no
    // peer, fails the second.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ln) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pn) != 0) {
      continue;
    }
    // Both ports are needed. With the service on 8080 and a client on 50000, the server's end has
    // local 8080 and peer 50000; if the client is in this process too, its own descriptor shows
    // them the other way round and is passed over.
    if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
      // The socket is shut down but not closed, since httplib still owns the descriptor and closes
      // it later.
      shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

std::unique_ptr<httplib::Server> tlsServer(const KeyPair& kp, std::string& error) {
  auto load = [](const std::string& pem, auto read) {
    // The BIO reads straight from pem without copying it, so it is freed before load returns.
    BIO* b = BIO_new_mem_buf(pem.data(), int(pem.size()));
    auto* v = read(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    return v;
  };
  X509* cert = load(kp.certPem, PEM_read_bio_X509);
  EVP_PKEY* key = load(kp.keyPem, PEM_read_bio_PrivateKey);
  std::unique_ptr<httplib::Server> svr;
  if (cert && key) {
    svr = std::make_unique<httplib::SSLServer>(cert, key);  // takes its own references
  } else {
    error = "cannot load the test certificate";
  }
  // Both free functions accept null, so this also covers the case where just one of the two
  // loaded.
  X509_free(cert);
  EVP_PKEY_free(key);
  return svr;
}

}  // namespace

bool RecordedRequest::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return sameName(h.first, name); });
}

// Returns the first match when a name is repeated. An absent header and an empty one both give "",
// so hasHeader is needed to tell them apart.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (sameName(h.first, name)) return h.second;
  }
  return "";
}

Reply notFoundReply() {
  Reply r;
  r.status = 404;
  r.body = "404 page not found\n";
  r.contentType = "text/plain; charset=utf-8";
  return r;
}

std::string gzipCompress(std::string_view text) {
  z_stream zs{};
  // 15 window bits plus 16: a gzip wrapper rather than a zlib one.
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest size the output can take for this stream, so a single deflate
  // call with Z_FINISH is enough and no loop is needed. The string is cut to the bytes written
  // afterwards.
  std::string out(deflateBound(&zs, uLong(text.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = uInt(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Compresses a run of zero bytes of the given length by feeding the same 1 MiB block repeatedly,
// so memory use follows the small compressed result and not the inflated size. For 2.5 MiB the
// passes take 1, 1 and 0.5 MiB, and the last one finishes the stream. A length of 0 still makes
// one pass and gives a valid empty gzip stream.
std::string gzipBomb(std::size_t inflated) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(std::size_t(1) << 20, '\0');
  std::string out;
  char buf[1 << 16];
  std::size_t left = inflated;
  do {
    const std::size_t n = std::min(left, zeros.size());
    left -= n;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zs.avail_in = uInt(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    // A full output buffer may mean that more is pending, so deflate is called again until it
    // leaves room.
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      deflate(&zs, flush);
      out.append(buf, sizeof buf - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (left > 0);
  deflateEnd(&zs);
  return out;
}

// The members up to certPem are set up before the server thread starts, apart from
// acceptLoopEnded, which is atomic, and are read without a lock. The rest, from the scripts to the
// counters, are shared between the test and the request threads and are guarded by mu.
struct TestService::Impl {
  Options options;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  // Tells the destructor that the accept loop has returned, so it does not wait for a start that
  // can no longer be seen.
  std::atomic<bool> acceptLoopEnded{false};
  int port = 0;
  std::string error;
  std::string certPem;

  mutable std::mutex mu;
  mutable std::condition_variable arrived;
  std::condition_variable stopping;
  bool stopped = false;
  // Replies wait in a queue per method and path, where the path has no query string.
  std::map<std::pair<std::string, std::string>, std::deque<Reply>> scripts;
  Handler fallback;
  std::vector<RecordedRequest> recorded;
  std::size_t count = 0;

  // No failure here throws on purpose: the constructor returns early with error set and port 0,
  // and without a running thread. Binding happens before the thread starts, so the port is known
  // once construction is done.
  explicit Impl(const Options& o) : options(o) {
    if (o.mode == Tls) {
      KeyPair kp = makeSelfSigned(o.host);
      if (!kp.error.empty()) {
        error = kp.error;
        return;
      }
      certPem = kp.certPem;
      server = tlsServer(kp, error);
    } else {
      server = std::make_unique<httplib::Server>();
    }
    if (!server || !server->is_valid()) {
      // tlsServer may have given a more precise reason already, which is kept.
      if (error.empty()) error = "cannot create the server";
      return;
    }
    server->set_keep_alive_max_count(1000);
    // Headers and body leave in two writes; with Nagle's algorithm on, the body would wait
    // for the client's delayed acknowledgement (about 40 ms per small reply).
    server->set_tcp_nodelay(true);
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      serve(req, res);
    };
    const std::string all = ".*";
    server->Get(all, handler);
    server->Post(all, handler);
    server->Put(all, handler);
    server->Patch(all, handler);
    server->Delete(all, handler);
    server->Options(all, handler);

    if (o.port == 0) {
      port = server->bind_to_any_port(o.host);
    } else {
      port = server->bind_to_port(o.host, o.port) ? o.port : -1;
    }
    // Both bind calls end up as -1 on failure. It is turned into 0, the value callers test for.
    if (port <= 0) {
      port = 0;
      error = "cannot listen on " + o.host + ":" + std::to_string(o.port);
      return;
    }
    // The socket listens already: connections made from here on wait in its backlog.
    thread = std::thread([this] {
      server->listen_after_bind();
      acceptLoopEnded = true;
    });
  }

  ~Impl() {
    {
      std::lock_guard lock(mu);
      // The flag is set under the lock so that a delayed reply cannot check it, miss the
      // notification and then sleep through its full delay. It also ends endless bodies, which
      // would otherwise keep the join below waiting.
      stopped = true;
    }
    stopping.notify_all();
    if (thread.joinable()) {
      // stop() only acts once the accept loop runs; wait for it to have started.
      while (!server->is_running() && !acceptLoopEnded) std::this_thread::yield();
      server->stop();
      thread.join();
    }
  }

  bool isStopped() {
    std::lock_guard lock(mu);
    return stopped;
  }

  // Runs on httplib's threads, possibly for several requests at once, so the shared state is
  // touched only in short locked sections.
  void serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    // "/v1/query?x=1" gives "/v1/query". Without a question mark find returns npos and the whole
    // target is kept.
    r.path = req.target.substr(0, req.target.find('?'));
    for (const auto& [name, value] : req.headers) {
      if (!isPseudoHeader(name)) r.headers.emplace_back(name, value);
    }
    r.body = req.body;
    r.remotePort = req.remote_port;

    Reply reply;
    Handler fb;
    {
      std::lock_guard lock(mu);
      auto it = scripts.find({r.method, r.path});
      if (it != scripts.end() && !it->second.empty()) {
        reply = it->second.front();
        // The last reply stays in the queue and repeats: after scripting A and B, three requests
        // get A, B and B.
        if (it->second.size() > 1) it->second.pop_front();
      } else if (fallback) {
        fb = fallback;
      } else {
        reply = notFoundReply();
      }
    }
    // The handler is called on a copy and without the lock, so a slow one does not hold up other
    // requests and it may itself call the service's locking methods. It has to cope with
    // concurrent calls.
    if (fb) reply = fb(r);
    {
      std::lock_guard lock(mu);
      ++count;
      // The record is moved away here, so this must come after the handler has used it. Counting
      // happens before the delay and the sending, so waitForRequests can return while the client
      // still waits for its answer.
      if (options.record) recorded.push_back(std::move(r));
    }
    arrived.notify_all();

    if (reply.delay.count() > 0) {
      std::unique_lock lock(mu);
      // The wait gives up the lock while it sleeps, and the destructor can cut it short.
      stopping.wait_for(lock, reply.delay, [this] { return stopped; });
    }
    if (reply.drop) {
      dropConnection(req);
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    std::shared_ptr<const std::string> body = std::move(reply.sharedBody);
    if (!body) body = std::make_shared<const std::string>(std::move(reply.body));
    if (reply.endless) {
      // An empty body would make no progress, so 64 KiB of filler stands in for it. The provider
      // sends the body over and over until a write fails or the service stops. This branch returns
      // before the gzip step, so endless bodies go out uncompressed.
      if (body->empty()) body = std::make_shared<const std::string>(std::size_t(1) << 16, 'x');
      res.set_chunked_content_provider(reply.contentType,
                                       [this, body](std::size_t, httplib::DataSink& sink) {
                                         if (isStopped()) return false;
                                         return sink.write(body->data(), body->size());
                                       });
      return;
    }
    if (reply.gzip) {
      body = std::make_shared<const std::string>(gzipCompress(*body));
      res.set_header("Content-Encoding", "gzip");
    }
    // A fixed-length provider sends the bytes as given: httplib compresses only bodies
    // set with set_content, so nothing is re-encoded behind the test's back.
    if (body->empty()) {
      res.set_header("Content-Length", "0");
      if (!reply.contentType.empty()) res.set_header("Content-Type", reply.contentType);
      return;
    }
    // httplib calls the provider after serve has returned, so the lambda holds a share of the body
    // to keep it alive. A large shared body is sent from its one copy.
    res.set_content_provider(
        body->size(), reply.contentType,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body->data() + offset, length);
        });
    // An empty contentType asks for a reply without that header, so the entry made by the call
    // above is taken out again.
    if (reply.contentType.empty()) res.headers.erase("Content-Type");
  }
};

TestService::TestService() : TestService(Options{}) {}
TestService::TestService(Mode mode) : TestService(Options{mode}) {}
TestService::TestService(const Options& options) : impl_(std::make_unique<Impl>(options)) {}
// Defined here because Impl must be a complete type where the unique_ptr destroys it.
TestService::~TestService() = default;

int TestService::port() const { return impl_->port; }
const std::string& TestService::error() const { return impl_->error; }
// An IPv6 address is put in brackets so its colons are not confused with the one before the port:
// "::1" becomes "[::1]:8080".
std::string TestService::baseHost() const {
  const std::string& h = impl_->options.host;
  const bool v6 = h.find(':') != std::string::npos;
  return (v6 ? "[" + h + "]" : h) + ":" + std::to_string(impl_->port);
}
std::string TestService::baseURL() const {
  return (impl_->options.mode == Tls ? "https://" : "http://") + baseHost();
}
const std::string& TestService::certificatePem() const { return impl_->certPem; }

void TestService::script(std::string method, std::string path, Reply reply) {
  std::lock_guard lock(impl_->mu);
  impl_->scripts[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void TestService::setFallback(Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->fallback = std::move(handler);
}

// Returns a copy, since request threads may append to the list as soon as the lock is released. It
// stays empty when recording is off.
std::vector<RecordedRequest> TestService::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->recorded;
}

std::size_t TestService::requestCount() const {
  std::lock_guard lock(impl_->mu);
  return impl_->count;
}

// Returns true at once if n requests have already been counted, and false when the limit passes
// first. It relies on the count and not the records, so it works with recording off too.
bool TestService::waitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mu);
  return impl_->arrived.wait_for(lock, limit, [&] { return impl_->count >= n; });
}

// Scripts and the fallback stay in place; only the records and the count start afresh, so later
// waits count from zero.
void TestService::clearRequests() {
  std::lock_guard lock(impl_->mu);
  impl_->recorded.clear();
  impl_->count = 0;
}

}  // namespace korq::tools
