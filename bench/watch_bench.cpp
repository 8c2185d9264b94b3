// korq-watch-bench frame [FRAMES]: the live dashboard of 8 series of 4 numeric columns (32
// sparklines, 512 values each) drawn into the cells of a 200x60 screen; prints the time per
// frame.
// korq-watch-bench day [RUNS]: a watch at 1 s in the play view for RUNS runs (default 86,400:
// a day) against a fake clock and a scripted transport answering as the live demo service
// (two hosts, the minute up to the fake time), on a screen that shows nothing; prints the
// resident memory after the first hour and at the end, and the time per run.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "bench/null_screen.h"
#include "logger/logger.h"
#include "player/clock.h"
#include "tools/demo_service.h"
#include "watch/dashboard.h"
#include "watch/dashboard_view.h"
#include "watch/watch.h"

namespace {

using namespace korq;
using Steady = std::chrono::steady_clock;

// A logger that writes nothing (what korq logs at debug level is not what is measured).
log::Logger quietLog() {
  log::RootOptions opts;
  opts.minLevel = log::Level::fatal;
  return log::Logger(log::getSugarLogger(
      std::make_shared<log::RootLogger>(opts, std::vector<std::unique_ptr<log::Sink>>{}), "bench"));
}

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

int frame(int frames) {
  const log::Logger log = quietLog();
  watch::Dashboard d;
  std::string series;
  for (int s = 0; s < 8; ++s) {
    if (s) series += ",";
    series += fmt::format(
        R"({{"name":"m","tags":{{"host":"h{}"}},"columns":["time","a","b","c","d","state"],"values":[)",
        s);
    for (int i = 0; i < 512; ++i) {
      series += fmt::format("{}[{},{},{},{},{},\"ok\"]", i ? "," : "", 1000 * (i + 1), i % 37,
                            (i * 7) % 101, 50 + i % 13, i * 0.5);
    }
    series += "]}";
  }
  QueryReply reply;
  if (!readQueryReply(R"({"content":[{"series":[)" + series + "]}]}", reply) || !reply.content) {
    std::fprintf(stderr, "korq-watch-bench: the generated reply cannot be read\n");
    return 1;
  }
  d.merge(*reply.content, log);
  watch::DashboardState state;
  state.header = "every 1s · M::m · 18:00:05 · run 12 · 3 ms";
  state.timing = "last run 0s ago · next in 1s";
  tui::Canvas canvas(200, 60);
  std::size_t shown = 0;
  const auto start = Steady::now();
  for (int i = 0; i < frames; ++i) {
    state.firstGroup = 0;
    shown += watch::drawDashboard(canvas, d, state, tui::unicodeGlyphs()).second;
  }
  const double us = std::chrono::duration<double, std::micro>(Steady::now() - start).count();
  std::printf("dashboard frame, 32 sparklines kept (%zu groups on the page), 200x60: %.1f us\n",
              shown / static_cast<std::size_t>(frames), us / frames);
  return 0;
}

// The time of a simulated watch: every wait ends at its deadline at once, and nothing is
// kept of it (a test clock records its waits, which would grow over a day).
class SimClock final : public player::Clock {
 public:
  TimePoint now() override { return now_; }
  Status wait(std::span<pollfd> fds, std::optional<TimePoint> deadline) override {
    for (pollfd& p : fds) p.revents = 0;
    if (!deadline) return fail("a wait without end");
    now_ = std::max(now_, *deadline);
    return {};
  }
  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - TimePoint{});
  }

 private:
  TimePoint now_{};
};

// Answers every query as the demo service does, keeping nothing.
class DemoTransport final : public http::Transport {
 public:
  explicit DemoTransport(tools::DemoService& demo) : demo_(demo) {}
  Result<http::Response> send(const http::Request& req) override {
    tools::RecordedRequest r;
    r.method = req.method;
    r.path = r.target = "/v1/query";
    r.body = req.body;
    tools::Reply reply = demo_(r);
    ++sent;
    if (onSend) onSend();
    return http::Response{reply.status, std::move(reply.body)};
  }
  bool lastCancelled() const override { return false; }
  void requestCancel() override {}
  long long sent = 0;
  std::function<void()> onSend;

 private:
  tools::DemoService& demo_;
};

int day(long long runs) {
  const log::Logger log = quietLog();
  Config cfg = defaultConfig();
  Workspace w;
  w.desc = "bench";
  w.wsid = "wksp_demo";
  w.token = "tkn_demo_4f1c2a9e7b3d";
  w.host = "127.0.0.1:1";
  cfg.workspaces = {w};
  deriveBaseURLs(cfg);
  cfg.selectWorkspace(0);
  QuerySettings query;
  ViewSettings settings;
  settings.outputMode = OutputMode::play;
  StdoutWriter console;
  OutputSink sink(console, true, "");
  ViewContext views{settings, sink, log, [](std::string_view, std::string_view) {}};
  ShowContext shown(views, [] { return std::make_unique<bench::NullScreen>(200, 60); });
  SimClock* clock = nullptr;
  tools::DemoOptions demoOptions;
  // The fake clock's time as wall-clock milliseconds, from the demo's first canned stamp.
  demoOptions.now = [&] { return 1700000000000 + (clock ? clock->elapsed().count() : 0); };
  tools::DemoService demo(demoOptions);
  DemoTransport net(demo);
  ClientContext client{cfg, query, sink, net, log, shown};
  long firstHour = 0;
  const auto start = Steady::now();
  net.onSend = [&] {
    if (net.sent == 3600) firstHour = residentKiB();
  };
  watch::WatchContext ctx{client,
                          console,
                          true,
                          true,
                          [&] {
                            auto c = std::make_unique<SimClock>();
                            clock = c.get();
                            return c;
                          },
                          [] { return std::string("18:00:05"); }};
  const long before = residentKiB();
  const bool ok = watch::watchQuery(ctx, {std::chrono::seconds(1), runs, "M::system"}, "M::system");
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  std::printf(
      "simulated watch at 1s in the play view: %lld runs (%s), RSS %ld KiB before, %ld KiB "
      "after the first hour, %ld KiB at the end; %.1f us per run\n",
      net.sent, ok ? "last ok" : "last failed", before, firstHour, residentKiB(),
      seconds * 1e6 / static_cast<double>(net.sent));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "frame") return frame(argc > 2 ? std::atoi(argv[2]) : 2000);
  if (what == "day") return day(argc > 2 ? std::atoll(argv[2]) : 86400);
  std::fprintf(stderr, "usage: korq-watch-bench frame [FRAMES] | day [RUNS]\n");
  return 2;
}
