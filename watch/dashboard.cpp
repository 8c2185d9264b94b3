/*
 * Folds the results of successive watch runs into a bounded per-series history and works out where
 * the series' groups go on a screen. merge finds or creates the kept series for each incoming one
 * and hands its rows to mergeSeries, which appends number cells to the column histories and
 * replaces the text columns. The layout functions keep no state: pageStarts and layoutPage take
 * sparkline counts and fill a page by the same greedy rule on minGroupHeight, so a start given by
 * the first yields the same page in the second.
 */
#include "watch/dashboard.h"

#include <algorithm>

#include "player/play_view.h"
#include "present/view.h"

namespace korq::watch {

void Dashboard::merge(const std::vector<QueryResult>& results, const log::Logger& log) {
  // Runs parallel to series_ by index, so each insertion or removal below is done on both.
  std::vector<char> seen(series_.size(), 0);
  for (const QueryResult& r : results) {
    if (r.null || !r.series) continue;
    for (const SeriesRow& s : *r.series) {
      const std::string tags = player::tagsText(s);
      // The separator keeps name and tags apart: a series named "cpu host=a" without tags and
      // "cpu" with host=a share a title but not a key.
      std::string key = std::string(s.name) + '\x1f' + tags;
      auto it = std::find_if(series_.begin(), series_.end(),
                             [&](const KeptSeries& k) { return k.key == key; });
      if (it == series_.end()) {
        if (series_.size() >= maxSeries_) {
          // Room for a new series: the first stale one goes.
          auto stale = std::find_if(series_.begin(), series_.end(),
                                    [](const KeptSeries& k) { return k.stale; });
          if (stale == series_.end()) continue;
          // The index comes from stale, which the erase on series_ invalidates, so seen goes
          // first. With room for two series, a stale and b live, a new c removes a, b moves to
          // index 0 and c lands at 1.
          seen.erase(seen.begin() + (stale - series_.begin()));
          series_.erase(stale);
        }
        KeptSeries fresh;
        fresh.key = std::move(key);
        fresh.title = std::string(s.name.empty() ? std::string_view("<unknown>") : s.name);
        if (!tags.empty()) fresh.title += " " + tags;
        series_.push_back(std::move(fresh));
        seen.push_back(0);
        it = series_.end() - 1;
      }
      seen[static_cast<std::size_t>(it - series_.begin())] = 1;
      // Cleared at once, so a series already met in this run cannot be picked for removal by a
      // later new one.
      it->stale = false;
      mergeSeries(*it, s, log);
    }
  }
  // Done after all results, since a series may turn up in any of them.
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (!seen[i]) series_[i].stale = true;
  }
}

void Dashboard::mergeSeries(KeptSeries& kept, const SeriesRow& s, const log::Logger& log) {
  std::vector<std::string_view> names;
  int timeAt = -1;
  for (json::Cell c : s.columns.elements()) {
    if (c.text() == "time" && timeAt < 0) timeAt = static_cast<int>(names.size());
    names.push_back(c.text());
  }
  std::vector<json::Cell> rows;
  for (json::Cell row : s.values.elements()) rows.push_back(row);
  // Without time stamps old rows cannot be told from new ones, so one row stands for the run.
  if (timeAt < 0 && rows.size() > 1) rows.erase(rows.begin(), rows.end() - 1);

  // The pointer returned is good until the next new column, as push_back may move the others. At
  // the limit, known columns are still found and new names give null.
  auto column = [&](std::string_view name) -> KeptColumn* {
    for (KeptColumn& c : kept.numbers)
      if (c.name == name) return &c;
    if (kept.numbers.size() >= kKeepColumns) return nullptr;
    kept.numbers.push_back({std::string(name), {}, {}});
    return &kept.numbers.back();
  };
  for (json::Cell row : rows) {
    std::vector<json::Cell> cells;
    for (json::Cell cell : row.elements()) cells.push_back(cell);
    if (timeAt >= 0) {
      if (static_cast<std::size_t>(timeAt) >= cells.size() ||
          cells[static_cast<std::size_t>(timeAt)].kind() != json::Kind::number) {
        continue;  // no time stamp: it cannot be told newer
      }
      const std::int64_t t = player::stampOf(cells[static_cast<std::size_t>(timeAt)].text(), log);
      // An equal stamp counts as already taken, which drops the rows that overlapping runs repeat:
      // after 2000, rows 1000, 2000 and 3000 add just the last.
      if (kept.lastTime && t <= *kept.lastTime) continue;
      kept.lastTime = t;
    }
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t k = 0; k < cells.size() && k < names.size(); ++k) {
      if (static_cast<int>(k) == timeAt) continue;
      const json::Cell cell = cells[k];
      if (cell.kind() == json::Kind::number) {
        KeptColumn* c = column(names[k]);
        if (!c) continue;
        c->values.push_back(parseJsonNumber(cell.text(), log));
        if (c->values.size() > keep_) c->values.pop_front();
        c->last = std::string(cell.text());
      } else if (cell.kind() == json::Kind::string && texts.size() < kKeepColumns) {
        texts.emplace_back(std::string(names[k]), std::string(cell.text()));
      }
    }
    // Replaced as a whole by each row taken, so a row without string cells leaves the list empty.
    kept.texts = std::move(texts);
  }
}

// A series without numeric columns is sized as if it had one: 0 or 1 sparklines need 4 rows, 4
// need 10.
int minGroupHeight(std::size_t sparklines) {
  return 2 + 2 * static_cast<int>(std::max<std::size_t>(sparklines, 1));
}

std::vector<std::size_t> pageStarts(const std::vector<std::size_t>& sparklines, int height) {
  std::vector<std::size_t> starts;
  std::size_t i = 0;
  while (i < sparklines.size()) {
    starts.push_back(i);
    // Taken without a height check, so a group too tall for the screen still gets a page and the
    // loop moves on. Counts 4, 1, 1, 4 in 10 rows start pages at 0, 1 and 3.
    int used = minGroupHeight(sparklines[i++]);
    while (i < sparklines.size() && used + minGroupHeight(sparklines[i]) <= height) {
      used += minGroupHeight(sparklines[i++]);
    }
  }
  if (starts.empty()) starts.push_back(0);
  return starts;
}

std::vector<GroupPlace> layoutPage(const std::vector<std::size_t>& sparklines,
                                   const std::vector<bool>& hasInfo, std::size_t first,
                                   tui::Rect body) {
  std::vector<GroupPlace> out;
  if (first >= sparklines.size() || body.empty()) return out;
  std::size_t last = first + 1;
  int used = minGroupHeight(sparklines[first]);
  while (last < sparklines.size() && used + minGroupHeight(sparklines[last]) <= body.h) {
    used += minGroupHeight(sparklines[last++]);
  }
  const int n = static_cast<int>(last - first);
  const int spare = std::max(0, body.h - used);
  int y = body.y;
  for (std::size_t i = first; i < last; ++i) {
    const int k = static_cast<int>(i - first);
    // The remainder goes to the topmost groups, a row each: two groups of 10 in 23 rows get 12 and
    // 11.
    int h = minGroupHeight(sparklines[i]) + spare / n + (k < spare % n ? 1 : 0);
    // Bites when a lone group needs more than the body has: 10 rows wanted in a body of 6 become
    // 6.
    h = std::min(h, body.bottom() - y);
    GroupPlace g;
    g.series = i;
    const bool info = i < hasInfo.size() && hasInfo[i] && body.w >= 30;
    const int sparkW = info ? body.w * 2 / 3 : body.w;
    g.sparks = {body.x, y, sparkW, h};
    if (info) g.info = {body.x + sparkW, y, body.w - sparkW, h};
    out.push_back(g);
    y += h;
  }
  return out;
}

}  // namespace korq::watch
