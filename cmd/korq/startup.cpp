#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "build_info.h"
#include "client/version.h"
#include "cmd/korq/app.h"
#include "cmd/korq/interactive.h"
#include "cmd/korq/quiet.h"
#include "config/load.h"
#include "lib/flags/flags.h"
#include "logger/logger.h"
#include "present/view_settings.h"
#include "util/exit.h"
#include "util/platform.h"
#include "util/term.h"
#include "util/visible.h"
#include "watch/watch.h"

namespace korq {

namespace fs = std::filesystem;

namespace {

struct Flags {
  std::string cfg, run, source, format;
  bool version = false, init = false, force = false, quiet = false;
};

// Writes the default configuration unless the file exists and force is not given; says
// which on standard error unless quiet.
void initConfigFile(App& app, const fs::path& dir, const std::string& path, bool force,
                    bool quiet) {
  std::error_code ec;
  fs::create_directories(dir, ec);  // mode 0777 before the file-creation mask
  if (ec) app.mainLog.fatalf("mkdir %s: %s", dir.string(), ec.message());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || force) {
    // A new file is created 0600: it holds tokens.
    // Replaced all or nothing: a failed write leaves the old file (or none), never a cut one.
    if (auto written = writeWholeFile(path, encodeConfigText(defaultConfig()), 0600,
                                      /*replace=*/true);
        !written) {
      app.mainLog.fatal(written.error());
    }
    if (!quiet) {
      std::fprintf(stderr, "wrote %s (mode 0600): fill in workspace, token and host\n",
                   visible(path).c_str());
    }
  } else if (!quiet) {
    std::fprintf(stderr, "%s exists; not replaced (use -force to replace it)\n",
                 visible(path).c_str());
  }
}

// A configuration that holds a token and that others may read: one yellow warning (on
// standard error under -quiet), as ssh does for keys; korq runs on.
void warnIfOthersCanRead(App& app, const std::string& path, bool quiet) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return;
  bool holdsToken = false;
  for (const Workspace& w : app.cfg.workspaces) holdsToken = holdsToken || !w.token.empty();
  if (!holdsToken) return;
  std::string shown = path;
  const std::string home = app.homeDir + "/";
  if (!app.homeDir.empty() && shown.rfind(home, 0) == 0) shown = "~/" + shown.substr(home.size());
  const std::string text =
      fmt::format("{} is readable by others ({:04o}); it holds tokens: chmod 600 it",
                  visible(shown), st.st_mode & 07777);
  if (quiet) {
    sayQuietly(text);
  } else {
    app.sink->outputColor("%s\n", ansi::kYellow, text);
  }
}

// "pretty, table, json, csv, tsv or ndjson"
std::string startViewList() {
  std::string list;
  const std::size_t n = std::size(kStartViews);
  for (std::size_t i = 0; i < n; ++i) {
    if (i) list += i + 1 == n ? " or " : ", ";
    list += kStartViews[i].name;
  }
  return list;
}

// The flags onto f; a status to end with when they were wrong or asked for the usage.
std::optional<int> parseFlags(const std::vector<std::string>& args, Flags& f) {
  flags::FlagSet fs("korq");
  fs.text("cfg", &f.cfg, "config path");
  fs.text("run", &f.run, "run query non-interactive");
  fs.boolean("version", &f.version, "show version info");
  fs.boolean("init", &f.init, "init config");
  fs.text("source", &f.source, "run KRQL file");
  fs.boolean("force", &f.force, "force mode");
  fs.text("format", &f.format,
          "view of the results (" + startViewList() + "); default: the configuration's output");
  fs.boolean("quiet", &f.quiet,
             "no banner, no update notice; a start-up failure as one line on standard error");
  auto parsed = fs.parse(args);
  if (parsed && !f.format.empty() && !startViewNamed(f.format)) {
    parsed = fail("invalid value \"" + visible(f.format) + "\" for flag -format: not " +
                  startViewList());
  }
  if (!parsed) {
    std::fprintf(stderr, "%s\n%s", parsed.error().c_str(), fs.usage().c_str());
    return 2;
  }
  if (*parsed == flags::FlagSet::Outcome::help) {
    std::fprintf(stderr, "%s", fs.usage().c_str());
    return 0;
  }
  return std::nullopt;
}

void showVersionInfoNow(App& app) {
  auto manifest = app.newManifestClient();
  showVersionInfo(*app.sink, *manifest, build::releaseBaseURL);
}

// The line interpreter, made on first use, with the operations its commands call.
Shell& shellOf(App& app) {
  if (!app.shell) {
    ShellOps ops;
    ops.query = [&app](const std::string& q) { return doQuery(*app.client, q); };
    ops.info = [&app] { showInfo(*app.client); };
    ops.version = [&app] { showVersionInfoNow(app); };
    ops.showWorkspace = [&app] { showWorkspace(*app.client); };
    ops.switchWorkspace = [&app](std::string_view name) { switchWorkspace(*app.client, name); };
    ops.watch = [&app](const watch::WatchPlan& plan, const std::string& q) {
      // The screen form needs korq's input and output on one terminal that moves its cursor.
      const bool terminal = ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1 &&
                            !isDumbTerminal(std::getenv("TERM"));
      watch::WatchContext ctx{*app.client, *app.console, terminal, app.view.boxLines};
      return watch::watchQuery(ctx, plan, q);
    };
    // A piped script that had a failed query ends with 1, however it ends.
    ops.exit = [&app](int status) { exitProcess(status == 0 && app.scriptFailed ? 1 : status); };
    app.shell = std::make_unique<Shell>(app.cfg, app.query, app.view, *app.sink, app.clientLog,
                                        app.suggestions, *app.history, std::move(ops));
  }
  return *app.shell;
}

// The whole file as one query. False when the query failed.
bool runSource(App& app, const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    app.mainLog.fatalf("stat %s: %s", path, std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) app.mainLog.fatalf("%s is dir", path);
  // One byte more than the limit tells a file that is too large, endless ones included
  // (/dev/zero, a pipe that never ends).
  auto text = readWholeFile(path, kMaxQueryFileBytes + 1);
  if (!text) app.mainLog.fatal(text.error());
  if (text->size() > kMaxQueryFileBytes) {
    app.mainLog.fatalf("%s is larger than the query limit of %d MiB: not sent", path,
                       kMaxQueryFileBytes >> 20);
  }
  return doQuery(*app.client, *text);
}

}  // namespace

int korqMain(const std::vector<std::string>& args, App& app) {
  // The flags: a wrong one ends with the usage and status 2, -h with the usage alone.
  Flags f;
  if (auto status = parseFlags(args, f)) return *status;

  // -version prints the banner and nothing else; no file is read or written.
  if (f.version) {
    app.console->write(versionBanner());
    app.console->flush();
    return 0;
  }

  // -quiet: the start-up prints nothing on standard output; a fatal line is one plain line on
  // standard error. The client logger goes to the log file once it exists, as without it.
  if (f.quiet) {
    app.mainLog = quietLogger("main");
    app.clientLog = quietLogger("korqcli");
  }

  // The home folder, looked up once: the default configuration file, the log file and the
  // history live in its .korq folder.
  auto home = lookupHome();
  if (!home) app.mainLog.fatal(home.error());
  app.homeDir = *home;
  const fs::path korqDir = fs::path(app.homeDir) / ".korq";
  const std::string path =
      f.cfg.empty() ? (korqDir / "korq.toml").lexically_normal().string() : f.cfg;

  // -init writes the default configuration, unless the file exists and -force is not given.
  if (f.init) {
    initConfigFile(app, korqDir, path, f.force, f.quiet);
    return 0;
  }

  // The configuration file onto the built-in defaults, its time limit checked before anything
  // goes on the network. A fault ends korq with a fatal log line.
  if (auto read = readConfigFile(path, app.cfg); !read) app.clientLog.fatal(read.error());

  warnIfOthersCanRead(app, path, f.quiet);

  // No workspace: nothing to query.
  if (app.cfg.workspaces.empty()) {
    if (f.quiet)
      sayQuietly("No workspace available");
    else
      app.sink->outputColor("No workspace available\n", ansi::kRed);
    return 0;
  }

  // The results start in the view of -format, else of the configuration.
  app.view.outputMode = *startViewNamed(f.format.empty() ? app.cfg.output : f.format);

  // The first workspace is current. The release manifest is fetched on a thread of its own
  // from now on, beside the token check; its notice is printed with the banner below.
  app.cfg.selectWorkspace(0);
  if (!f.quiet) {
    app.versionCheck =
        std::make_unique<VersionCheck>(app.newManifestClient(), build::releaseBaseURL);
  }

  // The token of the first workspace (from its token_cmd, KORQ_TOKEN or the file), then the
  // token check, within the time limit. Either failing ends korq with -1.
  if (auto resolved = resolveToken(app.cfg, 0, std::getenv("KORQ_TOKEN")); !resolved) {
    app.clientLog.error(resolved.error());
    if (f.quiet)
      sayQuietly("check token failed: " + resolved.error());
    else
      app.sink->outputColor("check token failed:\n%s\n", ansi::kRed, resolved.error());
    return -1;
  }
  if (f.quiet) {
    // What the check prints goes nowhere: its failure is said once, below.
    StringWriter unseen;
    OutputSink silent(unseen, /*noColor=*/true);
    ClientContext quiet{app.cfg, app.query, silent, *app.queryClient, app.clientLog,
                        *app.resultViews};
    if (auto checked = checkToken(quiet); !checked) {
      sayQuietly("check token failed: " + checked.error());
      return -1;
    }
  } else if (auto checked = checkToken(*app.client); !checked) {
    app.sink->outputColor("check token failed:\n%s\n", ansi::kRed, checked.error());
    return -1;
  }

  // The history of earlier runs.
  app.history =
      std::make_unique<History>(historyPath(app.homeDir), app.cfg.maxHistory, app.clientLog);
  app.history->load();
  // A lost save is said, not only logged: the old file stays, the lines of this run are gone.
  app.history->onSaveFailure([&app](const std::string& why) {
    app.sink->outputColor("history not saved: %s\n", ansi::kRed, visible(why));
  });

  // The log file (the configured one, or korq.log in the .korq folder), at the configured level.
  if (app.cfg.logFile.empty()) {
    app.cfg.logFile = (korqDir / "korq.log").lexically_normal().string();
  }
  log::setGlobalRootLogger(app.cfg.logFile, app.cfg.logLevel,
                           log::flagConsoleLayout | log::flagShortCaller | log::flagRotatingFile);
  if (!log::isLevelName(app.cfg.logLevel)) {
    log::defaultSLogger("korqcli").warnf(
        "log_level %q is not a level name (debug, info, warn, error, dpanic, panic, fatal): "
        "logging at info",
        app.cfg.logLevel);
  }

  // The banner, then the update notice once the manifest fetch has ended.
  if (app.versionCheck) {
    showVersionInfo(*app.sink, *app.versionCheck);
    app.versionCheck.reset();
  }

  // From here on the client's log lines go to the log file made above.
  app.clientLog = log::defaultSLogger("korqcli");

  // One mode: the -run line through the interpreter, the -source file as one query, or the
  // prompt until the end of input. A failed query ends -run, -source and lines piped in with
  // status 1, so scripts can tell.
  if (!f.run.empty()) return shellOf(app).run(f.run) ? 0 : 1;
  if (!f.source.empty()) return runSource(app, f.source) ? 0 : 1;
  return runInteractive(app, shellOf(app));
}

}  // namespace korq
