/*
 * Binds each start-up step and run mode to the real client, history, version check and
 * interpreter, as a table of callables that take the App. The steps meet only through App's
 * fields. loadHistory has to come before runLine or interactive, because the interpreter is built
 * from the history it creates. startVersionCheck leaves a check in App that showVersionInfo later
 * prints and drops.
 */
#include "cmd/korq/modes.h"

#include "build_info.h"
#include "cmd/korq/interactive.h"
#include "util/exit.h"

namespace korq {
namespace {

void versionInfo(App& app) {
  auto manifest = http::newManifestTransport();
  showVersionInfo(*app.sink, *manifest, build::releaseBaseURL);
}

// Built on the first call and kept in app, so later lines reach the same interpreter. The lambdas
// hold app by reference, so app must stay in place for as long as the shell lives.
Shell& shellOf(App& app) {
  if (!app.shell) {
    ShellOps ops;
    ops.query = [&app](const std::string& q) { return doQuery(*app.client, q); };
    ops.info = [&app] { showInfo(*app.client); };
    ops.version = [&app] { versionInfo(app); };
    ops.showWorkspace = [&app] { showWorkspace(*app.client); };
    ops.switchWorkspace = [&app](std::string_view name) { switch_workspace(*app.client, name); };
    ops.exit = [](int status) { exitProcess(status); };
    app.shell = std::make_unique<Shell>(app.cfg, app.query, app.view, *app.sink, app.clientLog,
                                        app.suggestions, *app.history, std::move(ops));
  }
  return *app.shell;
}

}  // namespace

Modes defaultModes() {
  Modes m;
  m.checkToken = [](App& app) { return CheckToken(*app.client); };
  m.loadHistory = [](App& app) {
    app.history =
        std::make_unique<History>(historyPath(app.homeDir), app.cfg.MaxHistory, app.clientLog);
    app.history->load();
  };
  // The manifest is fetched beside the token check; the banner and the notice are printed
  // in their place at the end of start-up, as when fetched there.
  m.startVersionCheck = [](App& app) {
    app.versionCheck =
        std::make_unique<VersionCheck>(http::newManifestTransport(), build::releaseBaseURL);
  };
  m.showVersionInfo = [](App& app) {
    // With no check started earlier, the manifest is requested here over a new transport.
    if (!app.versionCheck) return versionInfo(app);
    showVersionInfo(*app.sink, *app.versionCheck);
    app.versionCheck.reset();
  };
  m.sendQuery = [](App& app, const std::string& query) { return doQuery(*app.client, query); };
  m.runLine = [](App& app, const std::string& line) { return shellOf(app).Run(line); };
  m.interactive = [](App& app) { runInteractive(app, shellOf(app)); };
  return m;
}

}  // namespace korq
