#include "config/load.h"

#include <filesystem>

#include "config/duration.h"
#include "util/exit.h"
#include "util/platform.h"

namespace korq {

void LoadCfg(const std::string& path, Config& cfg, std::string& homeDir, log::Logger& clientLog,
             OutputSink& sink, const LoadSteps& steps) {
  std::string home, err;
  if (!lookupHome(&home, &err)) clientLog.Fatal(err);

  // One byte more than a configuration may hold tells a file that is too large.
  std::string text;
  if (!readWholeFile(path, &text, &err, kMaxConfigBytes + 1)) clientLog.Fatal(err);
  if (auto fault = decodeConfig(text, cfg)) clientLog.Fatal(*fault);

  // The time limit is checked before anything goes on the network: the token check runs
  // within it, and a bad one is reported before the token is sent anywhere.
  auto timeout = parseDuration(cfg.Timeout);
  if (!timeout.ok()) clientLog.Fatal(timeout.error);
  if (timeout.value.count() < 0) {
    clientLog.Fatalf("timeout %q is negative: a time limit is 0 (none) or more", cfg.Timeout);
  }
  cfg.timeout = timeout.value;

  if (cfg.WSs.empty()) {
    sink.outputColor("No workspace available\n", 31);
    exitProcess(0);
  }
  deriveBaseURLs(cfg);
  cfg.setCurWS(0);

  if (steps.startVersionCheck) steps.startVersionCheck();
  if (steps.checkToken) {
    if (auto fault = steps.checkToken()) {
      sink.outputColor("check token failed:\n%s\n", 31, *fault);
      exitProcess(-1);
    }
  }

  if (cfg.Log.empty()) {
    cfg.Log = (std::filesystem::path(home) / ".korq" / "korq.log").lexically_normal().string();
  }
  homeDir = home;
  if (steps.loadHistory) steps.loadHistory();

  log::SetGlobalRootLogger(cfg.Log, cfg.LogLevel,
                           log::flagConsoleLayout | log::flagShortCaller | log::flagRotatingFile);
  if (!log::isLevelName(cfg.LogLevel)) {
    log::DefaultSLogger("korqcli").Warnf(
        "log_level %q is not a level name (debug, info, warn, error, dpanic, panic, fatal): "
        "logging at info",
        cfg.LogLevel);
  }
  if (steps.showVersionInfo) steps.showVersionInfo();
}

}  // namespace korq
