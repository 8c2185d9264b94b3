// korq-view-bench json|pretty FILE: shows the query reply in FILE on standard output through
// the same objects korq uses (standard output writer, output sink without colour, the client
// logger, a suggestion store learning the printed names): korq's output path without the
// network, to time against other tools on the same file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "logger/logger.h"
#include "present/sink.h"
#include "present/view.h"
#include "present/view_settings.h"
#include "shell/suggest.h"

namespace {

// The whole file in one allocation, as the transport sizes a reply from its Content-Length.
bool readWhole(const char* path, std::string& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char chunk[1 << 16];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korq;
  if (argc != 3 || (std::strcmp(argv[1], "json") != 0 && std::strcmp(argv[1], "pretty") != 0)) {
    std::fprintf(stderr, "usage: korq-view-bench json|pretty FILE\n");
    return 2;
  }
  std::string body;
  if (!readWhole(argv[2], body)) {
    std::fprintf(stderr, "korq-view-bench: %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }

  ViewSettings settings;
  settings.outputMode = std::strcmp(argv[1], "json") == 0 ? OutputMode::json : OutputMode::pretty;
  StdoutWriter console;
  log::Logger clientLog = log::defaultSLogger("korqcli");
  OutputSink sink(console, /*noColor=*/true, OutputSink::kDefaultCopyPath,
                  [&](const std::string& msg) { clientLog.error(msg); });
  SuggestionStore suggestions;
  ViewContext views{
      settings, sink, clientLog, [&](std::string_view name) { suggestions.learnName(name); }, {}};

  show(views, std::move(body));
  sink.flush();
  return 0;
}
