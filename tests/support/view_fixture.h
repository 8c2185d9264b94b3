#pragma once
// Result views over an in-memory console, a capturing logger and a recording learnName.
#include <memory>
#include <string>
#include <vector>

#include "present/sink.h"
#include "present/view.h"
#include "tests/support/capture_log.h"

namespace korq::testing {

// A log line that goes where the output goes (as the console logger does on standard output),
// as "<log>" and its message.
class LogIntoConsole : public log::Sink {
 public:
  explicit LogIntoConsole(std::string& console) : console_(console) {}
  Status write(std::string_view line) override {
    console_ += "<log>" + std::string(line.substr(line.rfind('\t') + 1));
    return {};
  }
  Status sync() override { return {}; }
  std::string describe() const override { return "console"; }

 private:
  std::string& console_;
};

struct ViewFixture {
  ViewSettings settings;
  StringWriter console;
  OutputSink sink{console, /*noColor=*/false, "/nonexistent/korq.output"};
  CaptureLog log;
  std::vector<std::string> learned;
  std::vector<std::string> learnedDescs;  // the description each learned name came with
  ViewContext ctx{settings,
                  sink,
                  log.logger,
                  [this](std::string_view n, std::string_view desc) {
                    for (const auto& l : learned) {
                      if (l == n) return;
                    }
                    learned.emplace_back(n);
                    learnedDescs.emplace_back(desc);
                  }};

  // A logger whose lines land in the console text, between the output before and after them.
  log::Logger logIntoConsole() {
    std::vector<std::unique_ptr<log::Sink>> sinks;
    sinks.push_back(std::make_unique<LogIntoConsole>(console.text));
    log::RootOptions opts;
    opts.layout.console = true;
    return log::Logger(
        log::getSugarLogger(std::make_shared<log::RootLogger>(opts, std::move(sinks)), "korqcli"));
  }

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
