#pragma once
// A screen for tests: a fixed size, keys written into a pipe by the test, every shown canvas
// kept as text.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/tui/screen.h"

namespace korq::player::testing {

class FakeScreen final : public tui::Screen {
 public:
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::vector<std::string>> shown;  // rows of every canvas shown
    bool started = false, stopped = false;
    int suspended = 0;      // calls of suspend()
    bool keyAtEnd = false;  // a key is pressed whenever a screen shows the held last row
    // Write keys here: q, \x03 (Ctrl+C), \x1a (Ctrl+Z), [ and ] (left and right), M (a click:
    // press and release), r (a resize to the next of sizes, or to 40x10), others as themselves.
    int keysIn = -1;
    std::deque<std::pair<int, int>> sizes;
    // Waits until at least n canvases were shown, or the screen stopped; true for the first.
    bool waitShown(std::size_t n) {
      std::unique_lock lk(mu);
      cv.wait(lk, [&] { return shown.size() >= n || stopped; });
      return shown.size() >= n;
    }
    // The terminal goes away (the write end of the keys closes).
    void hangUp() {
      ::close(keysIn);
      keysIn = -1;
    }
    void press(const std::string& keys) {
      if (::write(keysIn, keys.data(), keys.size()) < 0) {
      }
    }
  };

  FakeScreen(Shared& shared, int w, int h, std::string failure = {})
      : shared_(shared), w_(w), h_(h), failure_(std::move(failure)) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      in_ = fds[0];
      shared_.keysIn = fds[1];
    }
  }
  ~FakeScreen() override {
    ::close(in_);
    if (shared_.keysIn >= 0) ::close(shared_.keysIn);
  }

  Status check() const override {
    if (!failure_.empty()) return fail(failure_);
    return {};
  }
  Status start() override {
    if (!failure_.empty()) return fail(failure_);
    std::lock_guard lk(shared_.mu);
    shared_.started = true;
    return {};
  }
  void stop() override {
    std::lock_guard lk(shared_.mu);
    if (shared_.started) shared_.stopped = true;
    shared_.cv.notify_all();
  }
  void suspend() override {
    std::lock_guard lk(shared_.mu);
    ++shared_.suspended;
  }
  int width() const override { return w_; }
  int height() const override { return h_; }
  const tui::Glyphs& glyphs() const override { return tui::asciiGlyphs(); }
  void show(const tui::Canvas& c) override {
    std::vector<std::string> rows;
    for (int y = 0; y < c.height(); ++y) rows.push_back(c.rowText(y));
    std::lock_guard lk(shared_.mu);
    if (shared_.keyAtEnd && !rows.empty() && rows.back().starts_with("end ")) shared_.press("x");
    shared_.shown.push_back(std::move(rows));
    shared_.cv.notify_all();
  }
  std::vector<int> eventFds() const override { return {in_}; }
  void readEvents(std::vector<std::string>& out) override {
    char buf[64];
    ssize_t n;
    while ((n = ::read(in_, buf, sizeof buf)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        switch (buf[i]) {
          case '\x03':
            out.emplace_back(tui::kCtrlC);
            break;
          case '\x1a':
            out.emplace_back("<C-z>");
            break;
          case '[':
            out.emplace_back("<Left>");
            break;
          case ']':
            out.emplace_back("<Right>");
            break;
          case 'M':
            out.emplace_back("<MouseLeft>");
            out.emplace_back("<MouseRelease>");
            break;
          case 'r': {
            std::lock_guard lk(shared_.mu);
            w_ = 40, h_ = 10;
            if (!shared_.sizes.empty()) {
              std::tie(w_, h_) = shared_.sizes.front();
              shared_.sizes.pop_front();
            }
            out.emplace_back(tui::kResize);
            break;
          }
          default:
            out.emplace_back(1, buf[i]);
            break;
        }
      }
    }
  }

 private:
  Shared& shared_;
  int w_, h_;
  std::string failure_;
  int in_ = -1;
};

}  // namespace korq::player::testing
