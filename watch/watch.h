#pragma once
// A query run again and again on a schedule until it is stopped or its count is reached,
// each run shown by a WatchView: appended to the output, or replacing the screen.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "player/clock.h"
#include "present/view.h"
#include "view/show.h"
#include "watch/command.h"

namespace korq::watch {

// One finished run.
struct RunReport {
  long long run = 0;                  // from 1
  std::string startedAt;              // the wall-clock time it started, "18:00:05"
  std::chrono::milliseconds took{0};  // the query's own time, from sending to the whole reply
  Fetched fetched;                    // the reply's body, or what failed
};

// How the runs of a watch are shown, and the events that may end it.
class WatchView {
 public:
  virtual ~WatchView() = default;
  // Shows one run (the view may take its body).
  virtual void showRun(RunReport& run) = 0;
  // Descriptors that become readable with events for onEvents; waited on between runs.
  virtual std::vector<int> eventFds() { return {}; }
  // Takes the events that are ready; false ends the watch.
  virtual bool onEvents() { return true; }
  // While true, the runs due are left out (the schedule goes on).
  virtual bool paused() const { return false; }
  // When to draw again between runs (a countdown), after now; nullopt: not before the next run.
  virtual std::optional<player::Clock::TimePoint> redrawAt(player::Clock::TimePoint) {
    return std::nullopt;
  }
  virtual void redraw() {}
};

struct WatchDeps {
  player::Clock& clock;
  std::function<Fetched()> fetch;         // one run of the query
  std::function<std::string()> wallTime;  // the time of day now, "18:00:05"
};

// Runs the query now and then on the schedule of plan.interval, showing each run, until
// the view ends the watch or plan.count runs are done. True when the last run succeeded.
bool runWatch(const WatchPlan& plan, WatchDeps& deps, WatchView& view);

// The line above each run: "every 5s · M::cpu · 18:00:05 · run 12 · 42 ms" (with " - "
// instead of " · " where the locale is not UTF-8). The query's line breaks show as spaces,
// control characters escaped.
std::string headerLine(std::chrono::milliseconds interval, std::string_view sent,
                       const RunReport& run, bool utf8);

// The time of day on the wall clock, local time, "18:00:05".
std::string localTimeOfDay();

}  // namespace korq::watch

namespace korq::watch {

// What a watch uses of the process state.
struct WatchContext {
  ClientContext& client;  // the query client, the sink, the views and their settings
  // The terminal itself, past the pager and the output copy: a watch on a terminal draws its
  // screens here.
  ConsoleWriter& console;
  // Standard input and output are one terminal that moves its cursor: each run replaces the
  // screen. Otherwise each run is appended to the output.
  bool terminal = false;
  bool utf8 = false;  // the header's separator
  std::function<std::unique_ptr<player::Clock>()> newClock = player::steadyClock;
  std::function<std::string()> wallTime = localTimeOfDay;
};

// Watches query (as typed; the namespace prefix is added as for any query) by plan. True
// when its last run succeeded.
bool watchQuery(WatchContext& ctx, const WatchPlan& plan, const std::string& query);

// The appended form: each run's header line (none in the data views: csv, tsv, ndjson and
// json carry data only), then its result as a query's, or its failure in red.
class AppendView : public WatchView {
 public:
  AppendView(WatchContext& ctx, const WatchPlan& plan);
  void showRun(RunReport& run) override;

 private:
  WatchContext& ctx_;
  const WatchPlan& plan_;
  ViewSettings settings_;
  ViewContext view_;
  ShowContext shown_;  // one stream: a CSV header is not repeated for every run
};

// A result as a text view shows it, captured: the lines the view prints for body (the play
// view's results as the pretty view shows them). False when the body cannot be read.
bool captureResult(ClientContext& ctx, std::string body, std::string& out, bool noColor);

}  // namespace korq::watch
