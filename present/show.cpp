#include "lib/json/writer.h"
#include "present/view.h"
#include "util/visible.h"

namespace korq {
namespace {

// The explain text: a JSON object re-indented with sorted names and numbers as doubles, or
// the raw text when it is not JSON.
void showExplain(ViewContext& ctx, std::string_view raw) {
  if (!json::valid(raw)) {
    ctx.sink.output("---------\n");
    ctx.sink.output("explain: %s\n", visible(raw, Breaks::keep));
    return;
  }
  json::Document doc;
  (void)doc.parse(std::string(raw), json::Mode::exactlyOne);
  json::Cell root = doc.root();
  if (root.kind() != json::Kind::object && !root.isNull()) {
    ctx.sink.outputColor("Error: %s\n", ansi::kRed,
                         std::string("json: cannot unmarshal ") + json::kindName(root.kind()) +
                             " into value of type map[string]interface {}");
    return;
  }
  std::string text;
  json::Writer w(&text, json::Layout::indented);
  w.cell(root, json::ObjectOrder::byName, json::Numbers::asDouble);
  if (!w.finish()) {
    ctx.sink.outputColor("Error: %s\n", ansi::kRed, w.error());
    return;
  }
  ctx.sink.output("---------\n");
  ctx.sink.output("explain:\n%s\n", text);
}

}  // namespace

bool show(ViewContext& ctx, std::string body) {
  QueryReply reply;
  if (auto read = readQueryReply(std::move(body), reply); !read) {
    ctx.log.error(read.error());
    ctx.sink.outputColor("%s\n", ansi::kRed, read.error());
    return false;
  }
  if (!reply.content) {
    ctx.sink.outputColor("Empty result, we show the API response for debugging\n\n%s\n", ansi::kRed,
                         quoteExcerpt(reply.doc.body()));
    return true;
  }
  for (const QueryResult& r : *reply.content) doShow(ctx, r);
  return true;
}

void doShow(ViewContext& ctx, const QueryResult& result) {
  const OutputMode mode = ctx.settings.outputMode;
  if (mode == OutputMode::json) {
    std::string text;
    json::Writer w(&text, json::Layout::indented,
                   [&](std::string_view piece) { ctx.sink.write(piece); });
    writeQueryResult(w, result);
    if (!w.finish()) {
      ctx.log.error(w.error());
      ctx.sink.outputColor("%s\n", ansi::kRed, w.error());
      return;
    }
    ctx.sink.write("\n");
    return;
  }
  if (mode == OutputMode::play) {
    if (ctx.playShow && !result.null) ctx.playShow(result);
    return;
  }
  if (result.null) return;  // nothing to show for a null element
  long long n = prettyShow(ctx, result);
  if (!result.rawQuery.empty()) showExplain(ctx, result.rawQuery);
  ctx.sink.output("---------\n%d rows, cost %s\n", n, visible(result.cost));
}

}  // namespace korq
