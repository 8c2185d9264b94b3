#include "cmd/korq/modes.h"

#include "build_info.h"

namespace korq {

Modes defaultModes() {
  Modes m;
  m.checkToken = [](App& app) { return CheckToken(*app.client); };
  m.showVersionInfo = [](App& app) {
    auto manifest = http::newManifestTransport();
    showVersionInfo(*app.sink, *manifest, build::releaseBaseURL);
  };
  m.sendQuery = [](App& app, const std::string& query) { doQuery(*app.client, query); };
  // The history, the line interpreter and the interactive editor plug in here.
  return m;
}

}  // namespace korq
