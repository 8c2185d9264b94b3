// A reply body through the play view: every series of other than one column becomes frames,
// which are rendered with every wait cut short (the last row's hold too: the screen has no
// keys) and then stepped back through, on a screen whose size comes from the first
// two bytes (0 to 120 columns, 0 to 40 rows). Besides not crashing: no cell of a drawn screen
// holds a control character (C0, DEL or C1), and the frame dump of the debug log is made for
// every frame.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "player/play_view.h"
#include "player/player.h"
#include "wire/wire.h"

namespace {

using namespace korq;

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

class CheckedScreen final : public tui::Screen {
 public:
  CheckedScreen(int w, int h, bool ascii) : w_(w), h_(h), ascii_(ascii) {}
  Status check() const override { return {}; }
  Status start() override { return {}; }
  void stop() override {}
  void suspend() override {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  const tui::Glyphs& glyphs() const override {
    return ascii_ ? tui::asciiGlyphs() : tui::unicodeGlyphs();
  }
  void show(const tui::Canvas& c) override {
    for (int y = 0; y < c.height(); ++y) {
      for (int x = 0; x < c.width(); ++x) {
        const tui::Cell& cell = c.at(x, y);
        FUZZ_CHECK(!isControl(cell.ch) && (cell.mark == 0 || !isControl(cell.mark)), c.rowText(y));
        FUZZ_CHECK(!ascii_ || cell.ch < 0x7F, c.rowText(y));
      }
    }
  }
  std::vector<int> eventFds() const override { return {}; }
  void readEvents(std::vector<std::string>&) override {}

 private:
  int w_, h_;
  bool ascii_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static log::Logger logger = fuzz::discardingLogger();
  if (size < 2) return 0;
  const int width = data[0] % 121, height = data[1] % 41;
  const bool ascii = data[1] & 0x80;
  std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
  QueryReply reply;
  if (!readQueryReply(std::move(body), reply) || !reply.content) return 0;
  for (const QueryResult& result : *reply.content) {
    if (!result.series) continue;
    for (const SeriesRow& series : *result.series) {
      if (series.columns.size() == 1) continue;
      player::Player p(std::string(series.name),
                       std::make_unique<CheckedScreen>(width, height, ascii), 8.0, logger);
      auto frames = player::buildFrames(p, series, logger);
      p.totalFrames = static_cast<long long>(frames.size());
      p.setupScreen();
      p.setupGrid();
      p.sem.close();  // every wait ends at once
      for (const auto& frame : frames) {
        p.render(frame);
        player::debugDump(p.columns, frame, logger);
      }
      // Stepping back to the first row and halfway forward again.
      for (std::size_t k : {std::size_t{0}, frames.size() / 2}) p.viewRow(k);
    }
  }
  return 0;
}
