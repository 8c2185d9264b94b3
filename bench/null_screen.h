#pragma once
// A terminal for the benchmarks that shows nothing, so only the drawing into cells is timed.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib/tui/screen.h"

namespace korq::bench {

// A screen that shows nothing: only the drawing into cells is timed. Its size can be set;
// with keys, the characters written to keys() arrive as key events.
class NullScreen final : public korq::tui::Screen {
 public:
  explicit NullScreen(int w = 80, int h = 24, bool keys = false) : w_(w), h_(h) {
    int fds[2];
    if (keys && ::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) in_ = fds[0], keys_ = fds[1];
  }
  ~NullScreen() override {
    if (in_ >= 0) ::close(in_), ::close(keys_);
  }
  korq::Status check() const override { return {}; }
  korq::Status start() override { return {}; }
  void stop() override {}
  void suspend() override {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  void resize(int w, int h) { w_ = w, h_ = h; }
  int keys() const { return keys_; }
  const korq::tui::Glyphs& glyphs() const override { return korq::tui::unicodeGlyphs(); }
  void show(const korq::tui::Canvas& c) override { cells_ += c.width(); }
  std::vector<int> eventFds() const override {
    if (in_ < 0) return {};
    return {in_};
  }
  void readEvents(std::vector<std::string>& out) override {
    char c;
    while (in_ >= 0 && ::read(in_, &c, 1) == 1) out.emplace_back(1, c);
  }

 private:
  int w_, h_;
  int in_ = -1, keys_ = -1;
  long long cells_ = 0;
};

}  // namespace korq::bench
