/*
 * Wires the objects of one run together: processIo() collects the real console, clients and
 * terminal, and App's constructor builds its layers on what it is given, from the bottom up. The
 * paged console wraps the console, the sink writes to the paged console, and the view and client
 * contexts are built on the sink, so the order of these steps matters.
 */
#include "cmd/korq/app.h"

#include <cstdlib>

#include "util/term.h"

namespace korq {

AppIo processIo() {
  AppIo io;
  io.console = std::make_unique<StdoutWriter>();
  io.noColor = consoleNoColor();
  io.boxLines = utf8Locale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  io.queryClient = http::newQueryTransport();
  io.newManifestClient = [] { return http::newManifestTransport(); };
  io.newPlayScreen = [] { return tui::newTerminalScreen(0, 1); };
  return io;
}

App::App(AppIo io)
    : cfg(defaultConfig()),
      clientLog(log::defaultSLogger("korqcli")),
      mainLog(log::defaultSLogger("main")),
      console(std::move(io.console)),
      queryClient(std::move(io.queryClient)),
      newManifestClient(std::move(io.newManifestClient)) {
  view.boxLines = io.boxLines;
  pagedConsole = std::make_unique<PagedConsole>(
      *console, io.pagers ? std::move(io.pagers) : newPagerLauncher());
  // This callback and the one in views capture this, so an App must stay at its address once
  // built.
  sink = std::make_unique<OutputSink>(*pagedConsole, io.noColor, "korq.output",
                                      [this](const std::string& msg) { clientLog.error(msg); });
  views = std::make_unique<ViewContext>(ViewContext{
      view, *sink, clientLog, [this](std::string_view name, std::string_view desc) {
        suggestions.learnName(name, desc);
      }});
  resultViews = std::make_unique<ShowContext>(ShowContext{*views, std::move(io.newPlayScreen)});
  client = std::make_unique<ClientContext>(
      ClientContext{cfg, query, *sink, *queryClient, clientLog, *resultViews});
}

}  // namespace korq
