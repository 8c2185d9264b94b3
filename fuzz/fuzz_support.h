#pragma once
// Shared by the fuzz targets: a logger that formats every line and keeps none, and a check
// that ends the run with a message (libFuzzer records the input that made it).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "logger/logger.h"

namespace korq::fuzz {

inline log::Logger discardingLogger() {
  class Discard : public log::Sink {
   public:
    Status write(std::string_view) override { return {}; }
    Status sync() override { return {}; }
    std::string describe() const override { return "discard"; }
  };
  log::RootOptions opts;
  opts.minLevel = log::Level::debug;  // every line is formatted
  opts.layout.console = true;
  std::vector<std::unique_ptr<log::Sink>> sinks;
  sinks.push_back(std::make_unique<Discard>());
  auto root = std::make_shared<log::RootLogger>(opts, std::move(sinks));
  return log::Logger(log::getSugarLogger(root, "korqcli"));
}

[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

#define FUZZ_CHECK(cond, detail)                    \
  do {                                              \
    if (!(cond)) ::korq::fuzz::fail(#cond, detail); \
  } while (0)

}  // namespace korq::fuzz
