#pragma once
// Result views over an in-memory console, a capturing logger and a recording learnName.
#include <string>
#include <vector>

#include "present/sink.h"
#include "present/view.h"
#include "tests/support/capture_log.h"

namespace korq::testing {

struct ViewFixture {
  ViewSettings settings;
  StringWriter console;
  OutputSink sink{console, /*noColor=*/false, "/nonexistent/korq.output"};
  CaptureLog log;
  std::vector<std::string> learned;
  ViewContext ctx{settings,
                  sink,
                  log.logger,
                  [this](std::string_view n) {
                    for (const auto& l : learned) {
                      if (l == n) return;
                    }
                    learned.emplace_back(n);
                  }};

  // Console text so far (flushed), then cleared.
  std::string take() {
    sink.flush();
    std::string out = std::move(console.text);
    console.text.clear();
    return out;
  }
};

inline std::string red(const std::string& s) { return "\x1b[31m" + s + "\x1b[0m"; }
inline std::string yellow(const std::string& s) { return "\x1b[33m" + s + "\x1b[0m"; }

}  // namespace korq::testing
