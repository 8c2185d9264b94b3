#include "view/show.h"

#include "player/play_view.h"
#include "util/visible.h"

namespace korq {
namespace {

// Aligned text, then the explain section when the service sent one, and the footer.
void prettyView(ShowContext& ctx, const QueryResult& result) {
  if (result.null) return;  // nothing to show for a null element
  ViewContext& view = ctx.view;
  const long long rows = prettyShow(view, result);
  if (!result.rawQuery.empty()) showExplain(view.sink, result.rawQuery);
  showFooter(view.sink, rows, result.cost);
}

// Tables, then the explain section and the footer as after the pretty view.
void tableView(ShowContext& ctx, const QueryResult& result) {
  if (result.null) return;
  ViewContext& view = ctx.view;
  const long long rows = tableShow(view, result);
  if (!result.rawQuery.empty()) showExplain(view.sink, result.rawQuery);
  showFooter(view.sink, rows, result.cost);
}

// Rows as data only.
template <DataFormat format>
void dataView(ShowContext& ctx, const QueryResult& result) {
  dataShow(ctx.view, result, format, ctx.dataHeader);
}

// Indented JSON only.
void jsonView(ShowContext& ctx, const QueryResult& result) {
  showJson(ctx.view.sink, ctx.view.log, result);
}

// Whether a series of the result would be played full-screen rather than listed.
bool playsFullScreen(const QueryResult& result) {
  if (!result.series) return false;
  for (const SeriesRow& s : *result.series)
    if (s.columns.size() != 1) return true;
  return false;
}

// Every series played full-screen (one-column series listed), nothing else; nothing at all
// without a terminal to play on. A terminal that cannot show it gets the pretty view, after
// a line that says why.
void playView(ShowContext& ctx, const QueryResult& result) {
  if (result.null || !ctx.newPlayScreen) return;
  if (playsFullScreen(result)) {
    if (Status usable = ctx.newPlayScreen()->check(); !usable) {
      ctx.view.log.error(usable.error());
      ctx.view.sink.outputColor(
          "%s\n", ansi::kRed,
          "play view needs a terminal that can move the cursor; showing the result as text");
      prettyView(ctx, result);
      return;
    }
  }
  player::PlayContext play{ctx.view, ctx.newPlayScreen};
  player::playShow(play, result);
}

// The view of each output mode.
constexpr struct {
  OutputMode mode;
  void (*show)(ShowContext&, const QueryResult&);
} kViews[] = {
    {OutputMode::pretty, prettyView},
    {OutputMode::json, jsonView},
    {OutputMode::play, playView},
    {OutputMode::table, tableView},
    {OutputMode::csv, dataView<DataFormat::csv>},
    {OutputMode::tsv, dataView<DataFormat::tsv>},
    {OutputMode::ndjson, dataView<DataFormat::ndjson>},
};

}  // namespace

bool show(ShowContext& ctx, std::string body) {
  ViewContext& view = ctx.view;
  QueryReply reply;
  if (auto read = readQueryReply(std::move(body), reply); !read) {
    view.log.error(read.error());
    view.sink.outputColor("%s\n", ansi::kRed, read.error());
    return false;
  }
  if (!reply.content) {
    view.sink.outputColor("Empty result, we show the API response for debugging\n\n%s\n",
                          ansi::kRed, quoteExcerpt(reply.doc.body()));
    return true;
  }
  if (!ctx.oneStream) ctx.dataHeader = {};  // a reply's data starts with its header
  for (const QueryResult& r : *reply.content) doShow(ctx, r);
  return true;
}

void doShow(ShowContext& ctx, const QueryResult& result) {
  const OutputMode mode = ctx.view.settings.outputMode;
  for (const auto& v : kViews) {
    if (v.mode == mode) return v.show(ctx, result);
  }
  prettyView(ctx, result);
}

}  // namespace korq
