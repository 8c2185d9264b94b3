#pragma once
#include <functional>
#include <optional>
#include <string>

#include "config/config.h"
#include "logger/logger.h"
#include "present/sink.h"

namespace korq {

// The start-up steps that belong to other layers; an empty function is skipped.
struct LoadSteps {
  // Starts what may run beside the token check (the release manifest fetch).
  std::function<void()> startVersionCheck;
  std::function<std::optional<std::string>()> checkToken;  // failure text, or none
  std::function<void()> loadHistory;
  std::function<void()> showVersionInfo;
};

// Reads the configuration file at path onto cfg (which holds the built-in defaults), checks
// the time limit, makes the first workspace current, checks its token within that limit,
// loads the history, makes the log file root and prints the banner. Returns only when all of that
// succeeded: a failure ends the process (fatal log: 1; no workspace: 0; rejected token: -1).
void LoadCfg(const std::string& path, Config& cfg, std::string& homeDir, log::Logger& clientLog,
             OutputSink& sink, const LoadSteps& steps);

}  // namespace korq
