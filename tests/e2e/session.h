#pragma once
// The built korq against a loopback query service with the demo's replies and a release
// server publishing this build's version, in a temporary home and working folder.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/support/slowdown.h"
#include "tools/demo_data.h"
#include "tools/demo_service.h"
#include "tools/test_service.h"

namespace korq::testing {

inline const std::string kKorq = KORQ_BIN;

struct Session {
  tools::TestService svc;      // the query service
  tools::TestService release;  // the release server, publishing this build's version
  TempDir home, work;

  explicit Session(tools::TestService::Mode mode = tools::TestService::Plain) : svc(mode) {
    svc.setFallback(tools::DemoService());
    release.setFallback(tools::DemoService());
    std::filesystem::create_directories(home.path() + "/.korq");
  }
  void config(const std::string& token, const std::string& extra = "",
              const std::string& scheme = "false") {
    writeFile(home.path() + "/.korq/korq.toml", extra + "[[workspace]]\nworkspace = \"" +
                                                    demo::workspace + "\"\ntoken = \"" + token +
                                                    "\"\ndesc = \"demo\"\nhttps = " + scheme +
                                                    "\nhost = \"" + svc.baseHost() + "\"\n");
  }
  // The environment of korq: a temporary home and the release server.
  std::map<std::string, std::string> env() const {
    return {{"HOME", home.path()}, {"TERM", "xterm"}, {"KORQ_TEST_RELEASE_URL", release.baseURL()}};
  }
  ProcessResult run(const std::vector<std::string>& args, const std::string& input = "") {
    return runProcess(kKorq, args, env(), work.path(), input);
  }
  std::string historyText() { return readFile(home.path() + "/.korq/korq_history"); }
  ProcessResult source(const std::string& text) {
    writeFile(work.file("q.krql"), text);
    return run({"-source", "q.krql"});
  }
  std::string logText() { return readFile(home.path() + "/.korq/korq.log"); }
};

// A time limit short enough for a test to wait out, long enough for a loopback query.
inline std::string shortTimeLimit() {
  return "timeout = \"" + std::to_string(scaled(std::chrono::milliseconds(500)).count()) + "ms\"\n";
}

// What follows the banner. The release server publishes this build's version, so no update
// notice comes in between.
inline std::string afterBanner(const std::string& out) {
  auto at = out.find(" Build At(UTC): ");
  if (at == std::string::npos) return out;
  at = out.find("\n\n", at);
  return out.substr(at + 2);
}

}  // namespace korq::testing
