// korq-view-bench VIEW FILE: shows the query reply in FILE on standard output in VIEW (pretty,
// table, json, csv, tsv or ndjson) through the same objects korq uses (standard output writer,
// output sink without colour, the client logger, a suggestion store learning the printed
// names): korq's output path without the network, to time against other tools on the same
// file.

#include <cstdio>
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
  const auto mode = argc == 3 ? startViewNamed(argv[1]) : std::nullopt;
  if (!mode) {
    std::fprintf(stderr, "usage: korq-view-bench pretty|table|json|csv|tsv|ndjson FILE\n");
    return 2;
  }
  auto read = readWholeFile(argv[2]);
  if (!read) {
    std::fprintf(stderr, "korq-view-bench: %s\n", read.error().c_str());
    return 1;
  }
  std::string body = std::move(*read);

  ViewSettings settings;
  settings.outputMode = *mode;
  StdoutWriter console;
  log::Logger clientLog = log::defaultSLogger("korqcli");
  OutputSink sink(console, /*noColor=*/true, OutputSink::kDefaultCopyPath,
                  [&](const std::string& msg) { clientLog.error(msg); });
  SuggestionStore suggestions;
  ViewContext views{settings, sink, clientLog,
                    [&](std::string_view name, std::string_view desc) { suggestions.learnName(name, desc); }};
  ShowContext ctx{views, {}};

  show(ctx, std::move(body));
  sink.flush();
  return 0;
}
