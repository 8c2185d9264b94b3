// korq-view-bench json|pretty FILE: shows the query reply in FILE on standard output through
// the same objects korq uses (standard output writer, output sink without colour, the client
// logger, a suggestion store learning the printed names): korq's output path without the
// network, to time against other tools on the same file.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "logger/logger.h"
#include "present/sink.h"
#include "present/view.h"
#include "present/view_settings.h"
#include "shell/suggest.h"
#include "view/show.h"
#include "util/platform.h"

int main(int argc, char** argv) {
  using namespace korq;
  if (argc != 3 || (std::strcmp(argv[1], "json") != 0 && std::strcmp(argv[1], "pretty") != 0)) {
    std::fprintf(stderr, "usage: korq-view-bench json|pretty FILE\n");
    return 2;
  }
  auto read = readWholeFile(argv[2]);
  if (!read) {
    std::fprintf(stderr, "korq-view-bench: %s\n", read.error().c_str());
    return 1;
  }
  std::string body = std::move(*read);

  ViewSettings settings;
  settings.outputMode = std::strcmp(argv[1], "json") == 0 ? OutputMode::json : OutputMode::pretty;
  StdoutWriter console;
  log::Logger clientLog = log::defaultSLogger("korqcli");
  OutputSink sink(console, /*noColor=*/true, OutputSink::kDefaultCopyPath,
                  [&](const std::string& msg) { clientLog.error(msg); });
  SuggestionStore suggestions;
  ViewContext views{settings, sink, clientLog,
                    [&](std::string_view name) { suggestions.learnName(name); }};
  ShowContext ctx{views, {}};

  show(ctx, std::move(body));
  sink.flush();
  return 0;
}
