#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "client/version.h"
#include "cmd/korq/app.h"
#include "config/load.h"
#include "lib/flags/flags.h"
#include "lib/tui/screen.h"
#include "logger/logger.h"
#include "player/play_view.h"
#include "util/error.h"
#include "util/platform.h"

namespace korq {

namespace fs = std::filesystem;

App::App()
    : cfg(defaultConfig()),
      clientLog(log::DefaultSLogger("korqcli")),
      mainLog(log::DefaultSLogger("main")) {
  console = std::make_unique<StdoutWriter>();
  sink = std::make_unique<OutputSink>(*console, consoleNoColor(), "korq.output",
                                      [this](const std::string& msg) { clientLog.Error(msg); });
  queryClient = http::newQueryTransport();
  views = std::make_unique<ViewContext>(ViewContext{
      view, *sink, clientLog, [this](std::string_view name) { suggestions.learnName(name); },
      [this](const QueryResult& result) {
        player::PlayContext play{*views, [] { return tui::newTerminalScreen(0, 1); }};
        player::playShow(play, result);
      }});
  client = std::make_unique<ClientContext>(
      ClientContext{cfg, query, *sink, *queryClient, clientLog, *views});
  sink->installExitFlush();
}

namespace {

struct Flags {
  std::string cfg, run, source;
  bool version = false, init = false, force = false;
};

void initConfigFile(App& app, const std::string& home, const std::string& path, bool force) {
  std::error_code ec;
  fs::path dir = fs::path(home) / ".korq";
  fs::create_directories(dir, ec);  // mode 0777 before the file-creation mask
  if (ec) app.mainLog.Fatalf("mkdir %s: %s", dir.string(), ec.message());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || force) {
    std::string err;
    // A new file is created 0600: it holds tokens.
    if (!writeWholeFile(path, encodeConfigText(defaultConfig()), 0600, &err)) {
      app.mainLog.Fatal(err);
    }
  }
}

// False when the query failed.
bool runSource(App& app, const Modes& modes, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    app.mainLog.Fatalf("stat %s: %s", path, std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) app.mainLog.Fatalf("%s is dir", path);
  std::string text, err;
  if (!readWholeFile(path, &text, &err)) app.mainLog.Fatal(err);
  return !modes.sendQuery || modes.sendQuery(app, text);
}

}  // namespace

int korqMain(const std::vector<std::string>& args, App& app, const Modes& modes) {
  Flags f;
  flags::FlagSet fs("korq");
  fs.text("cfg", &f.cfg, "config path");
  fs.text("run", &f.run, "run query non-interactive");
  fs.boolean("version", &f.version, "show version info");
  fs.boolean("init", &f.init, "init config");
  fs.text("source", &f.source, "run KRQL file");
  fs.boolean("force", &f.force, "force mode");
  std::string fault;
  switch (fs.parse(args, &fault)) {
    case flags::FlagSet::Outcome::fault:
      std::fprintf(stderr, "%s\n%s", fault.c_str(), fs.usage().c_str());
      return 2;
    case flags::FlagSet::Outcome::help:
      std::fprintf(stderr, "%s", fs.usage().c_str());
      return 0;
    case flags::FlagSet::Outcome::ok:
      break;
  }

  // applyFlags
  if (f.version) {
    const std::string& banner = versionBanner();
    std::fwrite(banner.data(), 1, banner.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  std::string home, err;
  if (!lookupHome(&home, &err)) app.mainLog.Fatal(err);
  std::string path =
      f.cfg.empty() ? (fs::path(home) / ".korq" / "korq.toml").lexically_normal().string() : f.cfg;
  if (f.init) {
    initConfigFile(app, home, path, f.force);
    return 0;
  }
  // The configuration file onto the built-in defaults, with the time limit checked.
  if (auto failure = readConfigFile(path, app.cfg)) app.clientLog.Fatal(*failure);
  if (app.cfg.WSs.empty()) {
    app.sink->outputColor("No workspace available\n", 31);
    return 0;
  }
  app.cfg.setCurWS(0);
  if (modes.startVersionCheck) modes.startVersionCheck(app);
  if (modes.checkToken) {
    if (auto failure = modes.checkToken(app)) {
      app.sink->outputColor("check token failed:\n%s\n", 31, *failure);
      return -1;
    }
  }
  if (app.cfg.Log.empty()) {
    app.cfg.Log = (fs::path(home) / ".korq" / "korq.log").lexically_normal().string();
  }
  app.homeDir = home;
  if (modes.loadHistory) modes.loadHistory(app);
  log::SetGlobalRootLogger(app.cfg.Log, app.cfg.LogLevel,
                           log::flagConsoleLayout | log::flagShortCaller | log::flagRotatingFile);
  if (!log::isLevelName(app.cfg.LogLevel)) {
    log::DefaultSLogger("korqcli").Warnf(
        "log_level %q is not a level name (debug, info, warn, error, dpanic, panic, fatal): "
        "logging at info",
        app.cfg.LogLevel);
  }
  if (modes.showVersionInfo) modes.showVersionInfo(app);

  // Init: from here on the client's log lines go to the log file.
  if (!log::HasRootLogger()) {
    throw Error("you should init a root logger via SetGlobalRootLogger or SetStdoutRootLogger");
  }
  app.clientLog = log::DefaultSLogger("korqcli");

  // A failed query ends -run and -source with status 1, so scripts can tell.
  if (!f.run.empty()) {
    return !modes.runLine || modes.runLine(app, f.run) ? 0 : 1;
  }
  if (!f.source.empty()) {
    return runSource(app, modes, f.source) ? 0 : 1;
  }
  if (modes.interactive) modes.interactive(app);
  return 0;
}

}  // namespace korq
