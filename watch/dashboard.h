#pragma once
// The live dashboard of a watch in the play view: what it keeps of each series from run to
// run, and where the groups of sparklines go on a screen. Pure: no terminal here.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/tui/canvas.h"
#include "logger/logger.h"
#include "wire/wire.h"

namespace korq::watch {

// Values kept per numeric column: more than any terminal is wide, so a sparkline always has
// enough, and bounded, so a watch that runs all day does not grow.
inline constexpr std::size_t kKeepValues = 512;
// Series kept at most; past it the stale ones go first, then new ones are not taken.
inline constexpr std::size_t kKeepSeries = 256;
// Numeric columns kept per series at most (in the order first seen); more could not be shown.
inline constexpr std::size_t kKeepColumns = 64;

struct KeptColumn {
  std::string name;
  std::deque<double> values;  // oldest first, at most the dashboard's keep
  std::string last;           // the newest value as received
};

struct KeptSeries {
  std::string key;    // the name and tags: the same series in the next run
  std::string title;  // "system host=web1"
  std::vector<KeptColumn> numbers;
  std::vector<std::pair<std::string, std::string>> texts;  // the newest row's text columns
  std::optional<std::int64_t> lastTime;                    // the newest time stamp taken
  bool stale = false;                                      // not in the last run
};

class Dashboard {
 public:
  explicit Dashboard(std::size_t keep = kKeepValues, std::size_t maxSeries = kKeepSeries)
      : keep_(keep), maxSeries_(maxSeries) {}

  // Takes one run's results. Of a series with a time column, only the rows newer than the
  // newest already taken (every row the first time); of one without, its last row, as one
  // sample per run. A series seen for the first time gets a place after the others; one
  // missing from the run is marked stale (and is no longer once it comes back). Series of one
  // column are taken like the others. Numbers come from number cells; texts from text cells.
  void merge(const std::vector<QueryResult>& results, const log::Logger& log);

  const std::vector<KeptSeries>& series() const { return series_; }

 private:
  void mergeSeries(KeptSeries& kept, const SeriesRow& s, const log::Logger& log);
  std::size_t keep_;
  std::size_t maxSeries_;
  std::vector<KeptSeries> series_;
};

// Where one group goes: its sparklines' box and, for a series with text columns, its info
// list beside it (empty otherwise).
struct GroupPlace {
  std::size_t series = 0;
  tui::Rect sparks;
  tui::Rect info;
  bool operator==(const GroupPlace&) const = default;
};

// The rows a group needs at the least: its border and two rows (title and bars) a sparkline.
int minGroupHeight(std::size_t sparklines);

// Where each page starts: as many groups as fit in height rows at their least, one at least.
std::vector<std::size_t> pageStarts(const std::vector<std::size_t>& sparklines, int height);

// The groups of the page that starts at first, in body (the screen without header and
// footer): stacked top to bottom, the rows left over shared out evenly; the sparklines take
// two thirds of the width beside an info list, or all of it without one.
std::vector<GroupPlace> layoutPage(const std::vector<std::size_t>& sparklines,
                                   const std::vector<bool>& hasInfo, std::size_t first,
                                   tui::Rect body);

}  // namespace korq::watch
