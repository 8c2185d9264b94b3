#pragma once
// The live dashboard on a terminal: every series of the result at once, a group of sparklines
// each, refreshed by every run.
#include <memory>
#include <string>
#include <vector>

#include "lib/tui/screen.h"
#include "player/clock.h"
#include "watch/dashboard.h"
#include "watch/terminal.h"
#include "watch/watch.h"

namespace korq::watch {

struct DashboardState {
  std::string header;   // "every 1s · M::system · run 12 at 18:00:05 · 12 ms"
  std::string timing;   // "last run 2s ago · next in 3s" or "paused"
  std::string failure;  // the last run's failure, or empty
  std::size_t firstGroup = 0;
};

// Draws the whole dashboard into canvas: the header row, the failure (red) under it, the
// groups of the page that starts at state.firstGroup, and the footer ("group 1-4 of 9" and
// the keys). Returns the page's groups, first and one past the last.
std::pair<std::size_t, std::size_t> drawDashboard(tui::Canvas& canvas, const Dashboard& d,
                                                  const DashboardState& state,
                                                  const tui::Glyphs& glyphs);

// The dashboard as the view of a watch: space pauses the runs, PgUp/PgDn page through the
// groups, q and Ctrl+C leave, a resize lays it out again.
class DashboardView : public WatchView {
 public:
  DashboardView(WatchContext& ctx, const WatchPlan& plan, tui::Screen& screen, player::Clock& clock,
                Interrupts& signals);

  void showRun(RunReport& run) override;
  std::vector<int> eventFds() override;
  bool onEvents() override;
  bool paused() const override { return paused_; }
  std::optional<player::Clock::TimePoint> redrawAt(player::Clock::TimePoint now) override;
  void redraw() override { draw(); }

 private:
  void draw();
  std::string timing() const;

  WatchContext& ctx_;
  const WatchPlan& plan_;
  tui::Screen& screen_;
  player::Clock& clock_;
  Interrupts& signals_;
  Dashboard dashboard_;
  DashboardState state_;
  tui::Canvas canvas_;
  std::vector<std::string> events_;
  std::optional<player::Clock::TimePoint> lastStart_;
  bool paused_ = false;
};

}  // namespace korq::watch
