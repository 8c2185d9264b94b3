/*
 * Prints an explain text, a footer line and a query result on the sink. Explain JSON is built
 * whole in memory before any of it is printed, while a result goes out in pieces as it is written.
 */
#include "lib/json/writer.h"
#include "present/view.h"
#include "util/visible.h"

namespace korq {

void showExplain(OutputSink& sink, std::string_view raw) {
  if (!json::valid(raw)) {
    sink.output("---------\n");
    sink.output("explain: %s\n", visible(raw, Breaks::keep));
    return;
  }
  json::Document doc;
  (void)doc.parse(std::string(raw), json::Mode::exactlyOne);
  json::Cell root = doc.root();
  // A JSON array such as [1] ends here with the error line; null passes and goes to the writer
  // like an object.
  if (root.kind() != json::Kind::object && !root.isNull()) {
    sink.outputColor("Error: %s\n", ansi::kRed,
                     std::string("json: cannot unmarshal ") + json::kindName(root.kind()) +
                         " into value of type map[string]interface {}");
    return;
  }
  std::string text;
  json::Writer w(&text, json::Layout::indented);
  w.cell(root, json::ObjectOrder::byName, json::Numbers::asDouble);
  if (!w.finish()) {
    sink.outputColor("Error: %s\n", ansi::kRed, w.error());
    return;
  }
  sink.output("---------\n");
  sink.output("explain:\n%s\n", text);
}

void showFooter(OutputSink& sink, long long rows, std::string_view cost) {
  // %d is enough for a long long: fmt's printf formats by the argument's real type.
  sink.output("---------\n%d rows, cost %s\n", rows, visible(cost));
}

void showJson(OutputSink& sink, const log::Logger& log, const QueryResult& result) {
  std::string text;
  json::Writer w(&text, json::Layout::indented, [&](std::string_view piece) { sink.write(piece); });
  writeQueryResult(w, result);
  // Pieces may have reached the sink by now, so the error line can follow part of the result.
  if (!w.finish()) {
    log.error(w.error());
    sink.outputColor("%s\n", ansi::kRed, w.error());
    return;
  }
  sink.write("\n");
}

}  // namespace korq
