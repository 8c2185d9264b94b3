// korq-play-bench frames FILE: decodes the query reply in FILE and builds the play view's
// frames for every series of more than one column, as korq does before a playback starts;
// prints the cells per second of the frame building.
// korq-play-bench render [FRAMES]: renders frames of a series with 8 numeric columns and a
// text column on an 80x24 screen (the drawing into cells, without a terminal); prints the
// time per frame.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "lib/tui/screen.h"
#include "logger/logger.h"
#include "player/play_view.h"
#include "player/player.h"
#include "util/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// A screen of a fixed size that shows nothing: only the drawing into cells is timed.
class NullScreen final : public korq::tui::Screen {
 public:
  korq::Status check() const override { return {}; }
  korq::Status start() override { return {}; }
  void stop() override {}
  void suspend() override {}
  int width() const override { return 80; }
  int height() const override { return 24; }
  const korq::tui::Glyphs& glyphs() const override { return korq::tui::unicodeGlyphs(); }
  void show(const korq::tui::Canvas& c) override { cells_ += c.width(); }
  std::vector<int> eventFds() const override { return {}; }
  void readEvents(std::vector<std::string>&) override {}

 private:
  long long cells_ = 0;
};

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
  std::string body = R"({"content":[{"series":[{"name":"bench","columns":["time")";
  auto out = std::back_inserter(body);
  for (int c = 0; c < 8; ++c) fmt::format_to(out, ",\"metric_{}\"", c);
  body += R"(,"host"],"values":[)";
  for (int i = 0; i < n; ++i) {
    fmt::format_to(out, "{}[{}", i ? "," : "", 1700000000000LL + 1000LL * i);
    for (int c = 0; c < 8; ++c) fmt::format_to(out, ",{}.5", (i * 37 + c * 11) % 1000);
    fmt::format_to(out, ",\"web-{}\"]", i % 5);
  }
  body += "]}]}]}";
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
  p.sem.close();  // every frame's wait ends at once: only the rendering is timed
  const auto start = Clock::now();
  for (const auto& f : frames) p.render(f);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("render: %d frames of 80x24 with 8 sparklines and a list: %.1f us per frame\n", n,
              seconds / n * 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  korq::log::setStdoutRootLogger("info", 0);
  if (argc == 3 && std::strcmp(argv[1], "frames") == 0) return frames(argv[2]);
  if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "render") == 0)
    return render(argc == 3 ? std::atoi(argv[2]) : 10000);
  std::fprintf(stderr, "usage: korq-play-bench frames FILE | render [FRAMES]\n");
  return 2;
}
