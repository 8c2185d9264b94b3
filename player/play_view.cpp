/*
 * Turns a query result into playbacks, one after another. For a series that is to be played, the
 * rows become frames, a second thread runs the player, and the calling thread hands the frames
 * over one at a time. Columns and frames are complete before that thread starts and stay unchanged
 * while it runs. The speed a player ends with goes back into the context for the next series.
 */
#include "player/play_view.h"

#include <cmath>
#include <limits>
#include <thread>
#include <unordered_map>

#include "lib/tui/screen.h"

namespace korq::player {
namespace {

// Closes the player's signal and waits for its thread on every way out.
struct Joiner {
  Player& player;
  std::thread thread;
  ~Joiner() {
    // Closed before the join: a player still waiting for a frame ends on it, while one that holds
    // the last row stays until a key or a hang-up.
    player.sem.close();
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

std::vector<PlayData> buildFrames(Player& p, const SeriesRow& series, const log::Logger& log) {
  FrameColumns& cols = p.columns;
  cols = {};
  std::unordered_map<std::string_view, int> index;
  for (json::Cell c : series.columns.elements()) {
    const std::string_view name = c.text();
    if (name == "time") {
      cols.nameOf.push_back(FrameColumns::kTime);
      continue;
    }
    // An existing entry is left alone, so a repeated name maps to the index it got first: the
    // columns v, v give names {v} and nameOf {0, 0}.
    auto [at, fresh] = index.emplace(name, static_cast<int>(cols.names.size()));
    if (fresh) cols.names.emplace_back(name);
    cols.nameOf.push_back(at->second);
  }
  // Two separate flags, because a column with a number in one row and a text in another is
  // registered as both.
  std::vector<char> numeric(cols.names.size()), text(cols.names.size());

  std::vector<PlayData> frames;
  frames.reserve(series.values.size());
  std::int64_t ts = 0;
  for (json::Cell row : series.values.elements()) {
    std::size_t k = 0;
    for (json::Cell cell : row.elements()) {
      if (k == cols.nameOf.size()) break;
      const int name = cols.nameOf[k++];
      const json::Kind kind = cell.kind();
      if (name == FrameColumns::kTime) {
        if (kind == json::Kind::number) ts = stampOf(cell.text(), log);
        continue;
      }
      const auto n = static_cast<std::size_t>(name);
      if (kind == json::Kind::number && !numeric[n]) {
        numeric[n] = 1;
        p.addSparkline(cols.names[n]);
      } else if (kind == json::Kind::string && !text[n]) {
        text[n] = 1;
        p.addListColumn(cols.names[n]);
      }
    }
    frames.push_back({row, ts});
  }
  return frames;
}

std::int64_t stampOf(std::string_view text, const log::Logger& log) {
  std::int64_t ms = 0;
  if (json::parseInt64(text, &ms)) return ms;
  const double d = std::trunc(parseJsonNumber(text, log));
  // The bounds are 2^63 and -2^63 as doubles. A cast from a double outside the range of the
  // integer is undefined, so the ends are cut off first.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::string tagsText(const SeriesRow& series) {
  std::vector<std::pair<std::string_view, std::string_view>> tags;
  std::unordered_map<std::string_view, std::size_t> index;
  for (const auto& m : series.tags.members()) {
    auto [at, fresh] = index.emplace(m.name, tags.size());
    if (fresh)
      tags.emplace_back(m.name, m.value.text());
    else
      tags[at->second].second = m.value.text();
  }
  std::string text;
  for (const auto& [key, value] : tags) {
    if (!text.empty()) text += ' ';
    text.append(key).append("=").append(value);
  }
  return text;
}

void playResult(PlayContext& ctx, const SeriesRow& series) {
  ViewContext& view = ctx.view;
  if (series.columns.size() == 1) {
    listOneColumn(view, series);
    return;
  }
  const log::Logger& log = view.log;
  log.debugf("%s columns: %d, values: %d", series.name, series.columns.size(),
             series.values.size());
  Player p(std::string(series.name), ctx.newScreen(), ctx.speed.value_or(view.settings.playSpeed),
           log, ctx.newClock());
  std::vector<PlayData> frames = buildFrames(p, series, log);
  p.totalFrames = static_cast<long long>(frames.size());
  p.tags = tagsText(series);

  // What was printed before reaches the terminal before the screen takes it over.
  view.sink.handOverTerminal();
  {
    // The join at the end of this block comes before the speed is read and the empty line is
    // written, when the screen is no longer in use.
    Joiner joiner{p, std::thread([&p] { p.play(); })};
    for (std::size_t k = 0; k < frames.size(); ++k) {
      if (log.enabled(log::Level::debug)) log.debugf("feed %dth frame to %s...", k, p.title);
      if (Status fed = p.feedFrame(frames[k]); !fed) {
        log.warn(fed.error());
        break;
      }
    }
  }
  ctx.speed = p.speed();
  view.sink.output("\n");
}

void playShow(PlayContext& ctx, const QueryResult& result) {
  if (!result.series) return;
  for (const SeriesRow& series : *result.series) {
    // A signal that ends korq arrived during a playback: play nothing more.
    if (tui::endRequested()) return;
    playResult(ctx, series);
  }
}

}  // namespace korq::player
