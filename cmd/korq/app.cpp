#include "cmd/korq/app.h"

#include "player/play_view.h"

namespace korq {

AppIo processIo() {
  AppIo io;
  io.console = std::make_unique<StdoutWriter>();
  io.noColor = consoleNoColor();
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
      newManifestClient(std::move(io.newManifestClient)),
      newPlayScreen(std::move(io.newPlayScreen)) {
  sink = std::make_unique<OutputSink>(*console, io.noColor, "korq.output",
                                      [this](const std::string& msg) { clientLog.error(msg); });
  views = std::make_unique<ViewContext>(ViewContext{
      view, *sink, clientLog, [this](std::string_view name) { suggestions.learnName(name); },
      [this](const QueryResult& result) {
        player::PlayContext play{*views, newPlayScreen};
        player::playShow(play, result);
      }});
  client = std::make_unique<ClientContext>(
      ClientContext{cfg, query, *sink, *queryClient, clientLog, *views});
}

}  // namespace korq
