#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/http.h"
#include "config/config.h"
#include "logger/logger.h"
#include "present/sink.h"
#include "present/view.h"
#include "shell/history.h"
#include "shell/interpreter.h"
#include "shell/suggest.h"

namespace korq {

// The process-wide state of one korq run. main owns it; each module takes the parts it uses.
struct App {
  App();

  Config cfg;
  QuerySettings query;
  ViewSettings view;
  log::Logger clientLog;  // "korqcli": standard output during start-up, the log file after
  log::Logger mainLog;    // "main": standard output for the whole run
  std::unique_ptr<ConsoleWriter> console;
  std::unique_ptr<OutputSink> sink;
  std::string homeDir;
  SuggestionStore suggestions;
  std::unique_ptr<http::Transport> queryClient;
  std::unique_ptr<ViewContext> views;
  std::unique_ptr<ClientContext> client;
  std::unique_ptr<History> history;            // made by the configuration load
  std::unique_ptr<Shell> shell;                // made for the modes that interpret lines
  std::unique_ptr<VersionCheck> versionCheck;  // the manifest fetch started with start-up
};

// The operations that later layers (query execution, the shell) plug into start-up.
struct Modes {
  std::function<void(App&)> startVersionCheck;  // at the token check; shown by showVersionInfo
  std::function<std::optional<std::string>(App&)> checkToken;  // failure text, or none
  std::function<void(App&)> loadHistory;
  std::function<void(App&)> showVersionInfo;
  // Both return false when a query they ran failed (the exit status is then 1).
  std::function<bool(App&, const std::string& line)> runLine;
  std::function<bool(App&, const std::string& query)> sendQuery;
  std::function<void(App&)> interactive;  // runs until end of input, then saves the history
};

// Runs korq with the arguments after the program name; returns the exit status.
// Some failures end the process from inside (fatal log lines, "exit"), as the shell does.
int korqMain(const std::vector<std::string>& args, App& app, const Modes& modes);

}  // namespace korq
