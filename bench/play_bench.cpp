// korq-play-bench frames FILE: decodes the query reply in FILE and builds the play view's
// frames for every series of more than one column, as korq does before a playback starts;
// prints the cells per second of the frame building.
// korq-play-bench render [FRAMES]: renders frames of a series with 8 numeric columns and a
// text column on an 80x24 screen (the drawing into cells, without a terminal); prints the
// time per frame.
// korq-play-bench relayout: 16 sparklines at 200x60 after 1,000 rows: a resize (to 200x60,
// alternating with 160x48) laid out again, the values taken again from the rows shown, and
// one full frame drawn; prints the time per relayout and frame.
// korq-play-bench step [ROWS [sparse]]: a series of ROWS rows (default 1,000,000) with 8
// numeric columns (sparse: 7 of them with a number in the first row only), all shown; then
// stepping back one row at a time from the newest, and jumps to the first and the newest row;
// prints the time per step.
// korq-play-bench pause [SECONDS]: a playback paused by the space key on a real clock and a
// key pipe; prints the CPU time the process used while paused.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "bench/null_screen.h"
#include "lib/tui/screen.h"
#include "logger/logger.h"
#include "player/play_view.h"
#include "player/player.h"
#include "util/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

using korq::bench::NullScreen;

// A reply of one series "bench": a time column 1 s apart, `numeric` number columns and, with
// text, a text column. Sparse: every number column but the first has a number in the first
// row only (null after it).
std::string seriesBody(int rows, int numeric, bool text, bool sparse = false) {
  std::string body = R"({"content":[{"series":[{"name":"bench","columns":["time")";
  auto out = std::back_inserter(body);
  for (int c = 0; c < numeric; ++c) fmt::format_to(out, ",\"metric_{}\"", c);
  body += text ? R"(,"host"],"values":[)" : R"(],"values":[)";
  for (int i = 0; i < rows; ++i) {
    fmt::format_to(out, "{}[{}", i ? "," : "", 1700000000000LL + 1000LL * i);
    for (int c = 0; c < numeric; ++c) {
      if (sparse && c > 0 && i > 0)
        body += ",null";
      else
        fmt::format_to(out, ",{}.5", (i * 37 + c * 11) % 1000);
    }
    if (text) fmt::format_to(out, ",\"web-{}\"", i % 5);
    body += ']';
  }
  body += "]}]}]}";
  return body;
}

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The calling thread's CPU time in seconds: what a step costs, whatever else runs on the
// machine.
double threadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double cpuSeconds() {
  struct rusage u {};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int frames(const char* path) {
  using namespace korq;
  auto read = readWholeFile(path);
  if (!read) {
    std::fprintf(stderr, "korq-play-bench: %s\n", read.error().c_str());
    return 1;
  }
  std::string body = std::move(*read);
  QueryReply reply;
  if (auto read2 = readQueryReply(std::move(body), reply); !read2 || !reply.content) {
    std::fprintf(stderr, "korq-play-bench: %s\n", read2.error().c_str());
    return 1;
  }
  log::Logger log = log::defaultSLogger("korqcli");
  double seconds = 0;
  std::size_t cells = 0, rows = 0;
  for (const QueryResult& r : *reply.content) {
    if (!r.series) continue;
    for (const SeriesRow& s : *r.series) {
      if (s.columns.size() == 1) continue;
      player::Player p(std::string(s.name), std::make_unique<NullScreen>(), 1.0, log);
      const auto start = Clock::now();
      auto built = player::buildFrames(p, s, log);
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
      rows += built.size();
      cells += built.size() * s.columns.size();
    }
  }
  std::printf("frames: %zu rows, %zu cells in %.3f s: %.2f M cells/s\n", rows, cells, seconds,
              double(cells) / seconds / 1e6);
  return 0;
}

int render(int n) {
  using namespace korq;
  std::string body = seriesBody(n, 8, true);
  QueryReply reply;
  if (auto read = readQueryReply(std::move(body), reply); !read) {
    std::fprintf(stderr, "korq-play-bench: %s\n", read.error().c_str());
    return 1;
  }
  log::Logger log = log::defaultSLogger("korqcli");
  const SeriesRow& s = reply.content->at(0).series->at(0);
  player::Player p("bench", std::make_unique<NullScreen>(), 1.0, log);
  auto frames = player::buildFrames(p, s, log);
  p.totalFrames = static_cast<long long>(frames.size());
  p.setupScreen();
  p.setupGrid();
  p.sem.close();      // every frame's wait ends at once: only the rendering is timed
  p.totalFrames = 0;  // no held last row
  const auto start = Clock::now();
  for (const auto& f : frames) p.render(f);
  const double seconds = since(start);
  std::printf("render: %d frames of 80x24 with 8 sparklines and a list: %.1f us per frame\n", n,
              seconds / n * 1e6);
  return 0;
}

int relayout() {
  using namespace korq;
  QueryReply reply;
  if (auto read = readQueryReply(seriesBody(1000, 16, false), reply); !read) return 1;
  log::Logger log = log::defaultSLogger("korqcli");
  auto owned = std::make_unique<NullScreen>(200, 60);
  NullScreen& screen = *owned;
  player::Player p("bench", std::move(owned), 1.0, log);
  auto frames = player::buildFrames(p, reply.content->at(0).series->at(0), log);
  p.totalFrames = static_cast<long long>(frames.size());
  p.setupScreen();
  p.setupGrid();
  for (const auto& f : frames) p.apply(f);
  constexpr int kRounds = 2000;
  tui::Canvas canvas;
  const auto start = Clock::now();
  const double cpu = threadSeconds();
  for (int i = 0; i < kRounds; ++i) {
    if (i % 2)
      screen.resize(160, 48);
    else
      screen.resize(200, 60);
    p.relayout();
    canvas = tui::Canvas(p.width, p.height);
    p.compose(canvas);
    screen.show(canvas);
  }
  std::printf(
      "relayout: 16 sparklines at 200x60 (and 160x48 between), values taken again from 1,000 "
      "rows: %.1f us CPU (%.1f us wall) per relayout and full frame\n",
      (threadSeconds() - cpu) / kRounds * 1e6, since(start) / kRounds * 1e6);
  return 0;
}

int step(int rows, bool sparse) {
  using namespace korq;
  QueryReply reply;
  if (auto read = readQueryReply(seriesBody(rows, 8, false, sparse), reply); !read) return 1;
  log::Logger log = log::defaultSLogger("korqcli");
  player::Player p("bench", std::make_unique<NullScreen>(200, 60), 1.0, log);
  auto frames = player::buildFrames(p, reply.content->at(0).series->at(0), log);
  p.totalFrames = static_cast<long long>(frames.size());
  p.setupScreen();
  p.setupGrid();
  auto start = Clock::now();
  for (const auto& f : frames) p.apply(f);
  const double shown = since(start);
  const int kSteps = sparse ? 20 : 10000;
  double cpu = threadSeconds();
  for (int i = 1; i <= kSteps; ++i) p.viewRow(frames.size() - 1 - static_cast<std::size_t>(i));
  const double back = (threadSeconds() - cpu) / kSteps;
  cpu = threadSeconds();
  p.viewRow(0);
  const double first = threadSeconds() - cpu;
  cpu = threadSeconds();
  p.viewRow(frames.size() - 1);
  const double newest = threadSeconds() - cpu;
  std::printf(
      "step: %d rows of 8 sparklines%s at 200x60 (shown in %.2f s, %.1f us a row): CPU %.1f us "
      "per step back, %.1f us to the first row, %.1f us back to the newest\n",
      rows, sparse ? " (7 with a number in the first row only)" : "", shown, shown / rows * 1e6,
      back * 1e6, first * 1e6, newest * 1e6);
  return 0;
}

int pause(int seconds) {
  using namespace korq;
  QueryReply reply;
  if (auto read = readQueryReply(seriesBody(100, 8, true), reply); !read) return 1;
  log::Logger log = log::defaultSLogger("korqcli");
  auto owned = std::make_unique<NullScreen>(200, 60, true);
  const int keys = owned->keys();
  player::Player p("bench", std::move(owned), 1.0, log);
  auto frames = player::buildFrames(p, reply.content->at(0).series->at(0), log);
  p.totalFrames = static_cast<long long>(frames.size());
  std::thread player([&] { p.play(); });
  std::thread feeder([&] {
    for (const auto& f : frames)
      if (!p.feedFrame(f)) break;
  });
  // The first rows wait 100 ms, then 1 s each: pause during the second row's wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (::write(keys, " ", 1) != 1) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double cpu = cpuSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = cpuSeconds() - cpu, wall = since(start);
  if (::write(keys, "q", 1) != 1) return 1;
  feeder.join();
  player.join();
  std::printf("pause: %.3f ms of CPU in %.1f s paused (%.4f %%), on row %zu\n", used * 1e3, wall,
              used / wall * 100, p.rowOnScreen() + 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  korq::log::setStdoutRootLogger("info", 0);
  if (argc == 3 && std::strcmp(argv[1], "frames") == 0) return frames(argv[2]);
  if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "render") == 0)
    return render(argc == 3 ? std::atoi(argv[2]) : 10000);
  if (argc == 2 && std::strcmp(argv[1], "relayout") == 0) return relayout();
  if (argc >= 2 && argc <= 4 && std::strcmp(argv[1], "step") == 0)
    return step(argc >= 3 ? std::atoi(argv[2]) : 1000000,
                argc == 4 && std::strcmp(argv[3], "sparse") == 0);
  if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "pause") == 0)
    return pause(argc == 3 ? std::atoi(argv[2]) : 5);
  std::fprintf(
      stderr,
      "usage: korq-play-bench frames FILE | render [FRAMES] | relayout | step [ROWS [sparse]] | "
      "pause [SECONDS]\n");
  return 2;
}
