// korq-demo-service: the demo query service on a loopback port, until SIGINT or SIGTERM.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/flags/flags.h"
#include "tools/demo_service.h"
#include "tools/test_service.h"

namespace {

// Empty text succeeds and leaves out untouched, so an omitted flag keeps the caller's default,
// such as one series for -big-series. Otherwise the whole text must be an unsigned number that
// fits: "12x" stops at the x and fails the end check, while "-1" and an overflowing value fail
// through ec.
bool toCount(const std::string& text, std::size_t& out) {
  if (text.empty()) return true;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korq;
  std::string host = "127.0.0.1", port = "0", bigRows, bigSeries, bigShape = "mixed", version,
              manifestDelay, tokenDelay;
  flags::FlagSet fs("korq-demo-service");
  fs.text("host", &host, "address to listen on");
  fs.text("port", &port, "port to listen on; 0 picks a free one");
  fs.text("big-rows", &bigRows, "rows per series of the query M::big (off when empty)");
  fs.text("big-series", &bigSeries, "series of the query M::big (default 1)");
  fs.text("big-shape", &bigShape, "columns of M::big: mixed, wide or names (default mixed)");
  fs.text("manifest-delay", &manifestDelay,
          "milliseconds the release manifest waits before its reply (default 0)");
  fs.text("token-delay", &tokenDelay,
          "milliseconds the token check waits before its reply (default 0)");
  fs.text("manifest-version", &version,
          "version the release manifest names (default: this build's)");
  bool live = false;
  fs.boolean("live", &live, "M::cpu and M::system end at the current time and move with it");
  auto parsed = fs.parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed) {
    std::fprintf(stderr, "%s\n%s", parsed.error().c_str(), fs.usage().c_str());
    return 2;
  }
  if (*parsed == flags::FlagSet::Outcome::help) {
    std::fputs(fs.usage().c_str(), stdout);
    return 0;
  }
  tools::DemoOptions demo;
  demo.manifestVersion = version;
  std::size_t portNumber = 0, delayMs = 0, tokenDelayMs = 0;
  // Each number is parsed before its range check, and the port is bounded here because it is
  // narrowed to int further down. Zero rows are accepted, as that just leaves M::big unknown, but
  // zero series are refused.
  if (!toCount(port, portNumber) || portNumber > 65535 || !toCount(bigRows, demo.bigRows) ||
      !toCount(bigSeries, demo.bigSeries) || demo.bigSeries == 0 ||
      !toCount(manifestDelay, delayMs) || !toCount(tokenDelay, tokenDelayMs)) {
    std::fprintf(stderr,
                 "korq-demo-service: -port, -big-rows, -big-series, -manifest-delay and "
                 "-token-delay take counts\n");
    return 2;
  }
  if (!tools::parseBigShape(bigShape, demo.bigShape)) {
    std::fprintf(stderr, "korq-demo-service: -big-shape is mixed, wide or names\n");
    return 2;
  }
  demo.manifestDelay = std::chrono::milliseconds(delayMs);
  if (live) {
    demo.now = [] {
      return std::int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
    };
  }
  demo.tokenDelay = std::chrono::milliseconds(tokenDelayMs);

  // Block the stop signals before any thread starts, so every thread inherits the mask and
  // sigwait below is the only place they arrive.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  tools::TestService::Options options;
  options.host = host;
  options.port = int(portNumber);
  // The service runs until a signal, so keeping a copy of each request would let memory grow for
  // as long as it is up.
  options.record = false;
  tools::TestService service(options);
  // The constructor reports failure through port 0 and an error text. That exits with 1, while bad
  // flags exit with 2.
  if (service.port() == 0) {
    std::fprintf(stderr, "korq-demo-service: %s\n", service.error().c_str());
    return 1;
  }
  // The options are copied here, so they must be complete by now. The server already accepts
  // connections, and a request that arrives before this call gets the 404 reply; printing the
  // address only afterwards spares a client that waits for it.
  service.setFallback(tools::DemoService(demo));
  std::printf("listening on %s\n", service.baseHost().c_str());
  // Output to a pipe is fully buffered, so without the flush a parent process waiting for the
  // address would see nothing while sigwait blocks.
  std::fflush(stdout);

  int sig = 0;
  // Once a stop signal is taken, returning from main destroys the service, which stops the server
  // and joins its thread.
  sigwait(&stop, &sig);
  return 0;
}
