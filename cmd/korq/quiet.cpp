#include "cmd/korq/quiet.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "util/visible.h"

namespace korq {
namespace {

// Console lines are TIME, LEVEL, NAME, CALLER and the message, tab-separated, the message
// with its own tabs escaped: what follows the fourth tab is the message.
class QuietLines : public log::Sink {
 public:
  Status write(std::string_view line) override {
    for (int field = 0; field < 4; ++field) {
      line.remove_prefix(std::min(line.size(), line.find('\t') + 1));
    }
    line = line.substr(0, line.find_first_of("\t\n"));
    std::fflush(stdout);
    std::fprintf(stderr, "korq: %.*s\n", static_cast<int>(line.size()), line.data());
    return {};
  }
  Status sync() override { return {}; }
  std::string describe() const override { return "stderr, fatal lines"; }
};

}  // namespace

void sayQuietly(std::string_view text) {
  std::fflush(stdout);
  std::fprintf(stderr, "korq: %s\n", visible(text).c_str());
}

log::Logger quietLogger(const std::string& name) {
  static const auto root = [] {
    log::RootOptions opts;
    opts.minLevel = log::Level::fatal;
    opts.layout.console = true;
    std::vector<std::unique_ptr<log::Sink>> sinks;
    sinks.push_back(std::make_unique<QuietLines>());
    return std::make_shared<log::RootLogger>(opts, std::move(sinks));
  }();
  return log::Logger(log::getSugarLogger(root, name));
}

}  // namespace korq
