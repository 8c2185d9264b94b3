#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/http.h"
#include "config/config.h"
#include "lib/tui/screen.h"
#include "logger/logger.h"
#include "present/pager.h"
#include "present/sink.h"
#include "present/view.h"
#include "shell/history.h"
#include "shell/interpreter.h"
#include "shell/suggest.h"
#include "view/show.h"

namespace korq {

// Everything a korq run talks to besides files: the console, the query service, the release
// server and the terminal of the play view. main gives the real ones; tests give a string
// console and scripted transports and run start-up in-process.
struct AppIo {
  std::unique_ptr<ConsoleWriter> console;
  bool noColor = false;
  bool boxLines = false;  // the table view may draw with box characters (a UTF-8 locale)
  std::unique_ptr<PagerLauncher> pagers;  // null: the process's own
  std::unique_ptr<http::Transport> queryClient;
  // A new client for each fetch of the release manifest (start-up, the version command).
  std::function<std::unique_ptr<http::Transport>()> newManifestClient;
  // A terminal for one played series.
  std::function<std::unique_ptr<tui::Screen>()> newPlayScreen;
};

// Standard output and its colour state, the locale's box lines, the libcurl clients and the
// process's terminal.
AppIo processIo();

// The process-wide state of one korq run. main owns it; each module takes the parts it uses.
struct App {
  explicit App(AppIo io);

  Config cfg;
  QuerySettings query;
  ViewSettings view;
  log::Logger clientLog;  // "korqcli": standard output during start-up, the log file after
  log::Logger mainLog;    // "main": standard output for the whole run
  std::unique_ptr<ConsoleWriter> console;
  std::unique_ptr<PagedConsole> pagedConsole;  // the console as the sink sees it
  std::unique_ptr<OutputSink> sink;
  std::string homeDir;  // looked up once, at start-up
  SuggestionStore suggestions;
  std::unique_ptr<http::Transport> queryClient;
  std::function<std::unique_ptr<http::Transport>()> newManifestClient;
  std::unique_ptr<ViewContext> views;
  std::unique_ptr<ShowContext> resultViews;  // with the play view's terminals
  std::unique_ptr<ClientContext> client;
  std::unique_ptr<History> history;            // made by start-up, after the token check
  std::unique_ptr<Shell> shell;                // made for the modes that interpret lines
  std::unique_ptr<VersionCheck> versionCheck;  // the manifest fetch started with start-up
  bool scriptFailed = false;  // a query of lines piped in failed: the run ends with status 1
};

// Runs korq with the arguments after the program name and returns the exit status. Some
// failures end the process from inside, as the shell does: a fatal log line (status 1), the
// "exit" command, an end signal at the prompt.
int korqMain(const std::vector<std::string>& args, App& app);

}  // namespace korq
