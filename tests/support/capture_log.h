#pragma once
// A logger for unit tests that keeps "LEVEL\tmessage" for every line it is given.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logger/logger.h"

namespace korq::testing {

class CaptureLog {
 public:
  CaptureLog() {
    auto sink = std::make_unique<Capture>(this);
    log::RootOptions opts;
    opts.minLevel = log::Level::debug;
    opts.layout.console = true;
    std::vector<std::unique_ptr<log::Sink>> sinks;
    sinks.push_back(std::move(sink));
    root_ = std::make_shared<log::RootLogger>(opts, std::move(sinks));
    logger = log::Logger(log::getSugarLogger(root_, "korqcli"));
  }

  // Lines as "LEVEL\tmessage" (time and caller left out).
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_;
  }
  // Every line joined: for checking that a secret appears nowhere.
  std::string all() const {
    std::string out;
    for (const auto& l : lines()) out += l + "\n";
    return out;
  }

  log::Logger logger;

 private:
  class Capture : public log::Sink {
   public:
    explicit Capture(CaptureLog* owner) : owner_(owner) {}
    Status write(std::string_view line) override {
      // console layout: TIME \t LEVEL \t NAME \t CALLER \t MESSAGE \n
      std::vector<std::string_view> parts;
      std::size_t start = 0;
      for (int i = 0; i < 4; ++i) {
        std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) break;
        parts.push_back(line.substr(start, tab - start));
        start = tab + 1;
      }
      std::string_view msg = line.substr(start);
      if (!msg.empty() && msg.back() == '\n') msg.remove_suffix(1);
      std::lock_guard<std::mutex> lock(owner_->mu_);
      owner_->lines_.push_back(std::string(parts.size() > 1 ? parts[1] : "") + "\t" +
                               std::string(msg));
      return {};
    }
    Status sync() override { return {}; }
    std::string describe() const override { return "capture"; }

   private:
    CaptureLog* owner_;
  };

  std::shared_ptr<log::RootLogger> root_;
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace korq::testing
