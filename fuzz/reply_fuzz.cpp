// A reply body through every wire reader and every text view. Besides not crashing: the
// pretty, table and data views write no control character but their own line ends and tabs
// (the data views: CSV keeps the carriage returns of texts; a quoted body keeps its tabs and
// line ends), no DEL and no C1 control; the json view no control character but line ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lib/json/writer.h"
#include "present/sink.h"
#include "present/view.h"
#include "present/view_settings.h"
#include "view/show.h"
#include "wire/wire.h"

namespace {

using namespace korq;

void checkTerminalSafe(const std::string& out, OutputMode mode) {
  const bool json = mode == OutputMode::json;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    FUZZ_CHECK(c >= 0x20 || c == '\n' || c == '\t' || (c == '\r' && mode == OutputMode::csv),
               out);
    if (json) continue;
    FUZZ_CHECK(c != 0x7F, out);
    const bool c1 = c == 0xC2 && i + 1 < out.size() &&
                    static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(out[i + 1]) <= 0x9F;
    FUZZ_CHECK(!c1, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static log::Logger logger = fuzz::discardingLogger();
  const std::string body(reinterpret_cast<const char*>(data), size);

  if (auto errorReply = readQueryErrorReply(body)) indentedErrorReply(*errorReply);
  (void)readTokenErrorMessage(body);
  (void)readVersionManifest(body);

  for (OutputMode mode : {OutputMode::pretty, OutputMode::json, OutputMode::table,
                          OutputMode::csv, OutputMode::tsv, OutputMode::ndjson}) {
    ViewSettings settings;
    settings.outputMode = mode;
    settings.disableNil = size > 0 && (data[0] & 1);
    settings.boxLines = size > 0 && (data[0] & 2);
    StringWriter console;
    OutputSink sink(console, /*noColor=*/true, "/nonexistent/korq.output");
    std::vector<std::string> learned;
    ViewContext views{settings, sink, logger,
                      [&](std::string_view name) { learned.emplace_back(name); }};
    ShowContext ctx{views, {}};
    show(ctx, body);
    sink.flush();
    checkTerminalSafe(console.text, mode);
  }
  return 0;
}
