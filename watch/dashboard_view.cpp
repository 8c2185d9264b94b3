/*
 * Draws the kept series on a terminal and turns runs, keys and the passing of time into new
 * frames. showRun merges a successful reply, or records the failure, and draws; onEvents changes
 * the page or the pause state and draws once for the whole batch; both end in draw, which
 * refreshes the timing text, calls drawDashboard and shows the canvas. drawDashboard itself
 * changes nothing but the canvas it is given, so paging also uses it to measure. state_.firstGroup
 * links the frames: a key sets it to some group, and draw moves it back to the start of the page
 * that holds that group.
 */
#include "watch/dashboard_view.h"

#include <algorithm>
#include <cmath>

#include "player/controls.h"
#include "player/player.h"
#include "util/visible.h"

namespace korq::watch {
namespace {

// Rounds to the nearest second and stops at zero, so an overdue run reads "next in 0s" rather than
// a negative time.
std::string secondsText(std::chrono::nanoseconds d) {
  const long long s =
      std::max<long long>(0, std::llround(std::chrono::duration<double>(d).count()));
  return std::to_string(s) + "s";
}

}  // namespace

std::pair<std::size_t, std::size_t> drawDashboard(tui::Canvas& canvas, const Dashboard& d,
                                                  const DashboardState& state,
                                                  const tui::Glyphs& glyphs) {
  canvas.clear();
  const int w = canvas.width(), h = canvas.height();
  const bool ascii = glyphs.ascii;
  if (w < player::kMinWidth || h < player::kMinHeight) {
    canvas.text(0, 0, "terminal too small", {}, w, ascii);
    return {0, 0};
  }
  const std::string_view sep = ascii ? " - " : " \u00b7 ";
  std::vector<tui::StatusItem> head = {{state.header, ""}};
  if (!state.timing.empty()) head.push_back({state.timing, ""});
  canvas.text(0, 0, tui::fitStatus(head, sep, w, ascii), {tui::kWhite}, w, ascii);
  int top = 1;
  if (!state.failure.empty()) {
    std::string line;
    // Line breaks become spaces because the layout below sets aside a single row for the failure.
    for (char c : state.failure) line += c == '\n' || c == '\r' ? ' ' : c;
    canvas.text(0, top++, line, {tui::kRed}, w, ascii);
  }

  const auto& series = d.series();
  std::vector<std::size_t> lines;
  std::vector<bool> info;
  for (const KeptSeries& s : series) {
    lines.push_back(s.numbers.size());
    info.push_back(!s.texts.empty());
  }
  // Leaves out the rows above top and the footer: 20 rows with a header and a failure leave 18.
  const tui::Rect body{0, top, w, h - top - 1};
  const std::vector<std::size_t> starts = pageStarts(lines, body.h);
  // The page that holds the first group asked for.
  std::size_t first = 0;
  // The starts ascend from 0, so the last one not past firstGroup wins. With starts 0, 4 and 8,
  // group 5 gives 4; a number past the last series gives the last page.
  for (std::size_t s : starts)
    if (s <= state.firstGroup) first = s;
  const std::vector<GroupPlace> page = layoutPage(lines, info, first, body);

  for (const GroupPlace& g : page) {
    const KeptSeries& s = series[g.series];
    // Sized up front because group.lines keeps pointers into it; growing it in the loop would
    // leave them dangling.
    std::vector<tui::Sparkline> sparks(s.numbers.size());
    tui::SparklineGroup group;
    group.title = s.title + (s.stale ? " (stale)" : "");
    group.borderStyle = {tui::kWhite};
    group.titleStyle = {s.stale ? tui::kYellow : tui::kWhite};
    // The newest values that fit, so the lines scroll like a live monitor.
    const std::size_t room = static_cast<std::size_t>(std::max(0, g.sparks.w - 2));
    for (std::size_t k = 0; k < s.numbers.size(); ++k) {
      const KeptColumn& c = s.numbers[k];
      tui::Sparkline& line = sparks[k];
      // Two columns of the box go to the border: a box 60 wide has room for 58 values, so of 512
      // kept ones drawing starts at 454.
      const std::size_t from = c.values.size() > room ? c.values.size() - room : 0;
      line.values.assign(c.values.begin() + static_cast<std::ptrdiff_t>(from), c.values.end());
      // Shows the number as it was received, not the double the bars are drawn from.
      line.title = c.name + " " + c.last;
      player::setNotes(line);
      line.titleStyle = {tui::kWhite};
      line.lineStyle = {player::sparklineColors[k % std::size(player::sparklineColors)]};
      group.lines.push_back(&line);
    }
    tui::drawSparklineGroup(canvas, g.sparks, group, glyphs);
    if (!g.info.empty()) {
      tui::ListBox list;
      list.title = "info";
      for (const auto& [name, value] : s.texts) list.rows.push_back(name + ": " + value);
      list.borderStyle = {tui::kWhite};
      list.titleStyle = {tui::kWhite};
      list.textStyle = {tui::kDefault};
      list.selectedStyle = {tui::kDefault};
      tui::drawList(canvas, g.info, list, glyphs);
    }
  }

  const std::size_t shownFirst = page.empty() ? 0 : page.front().series;
  const std::size_t shownEnd = page.empty() ? 0 : page.back().series + 1;
  std::vector<tui::StatusItem> foot;
  if (series.empty()) {
    foot.push_back({"no series yet", ""});
  } else {
    // shownEnd is one past the last index, which is also the last group's number counted from 1:
    // indexes 4 to 8 read "group 5-8".
    foot.push_back({"group " + std::to_string(shownFirst + 1) + "-" + std::to_string(shownEnd) +
                        " of " + std::to_string(series.size()),
                    ""});
  }
  if (starts.size() > 1) foot.push_back({"PgUp/PgDn: page", "PgUp/PgDn"});
  foot.push_back({"space: pause", "space"});
  foot.push_back({"q: quit", "q"});
  canvas.text(0, h - 1, tui::fitStatus(foot, sep, w, ascii), {tui::kWhite}, w, ascii);
  return {shownFirst, shownEnd};
}

DashboardView::DashboardView(WatchContext& ctx, const WatchPlan& plan, tui::Screen& screen,
                             player::Clock& clock, Interrupts& signals)
    : ctx_(ctx), plan_(plan), screen_(screen), clock_(clock), signals_(signals) {}

void DashboardView::showRun(RunReport& run) {
  const auto now = clock_.now();
  // The start is worked back from the end, since the grid of runs and the countdown are measured
  // from starts. A run that took 2s and ended now began 2s ago.
  lastStart_ = now - run.took;
  state_.header = headerLine(plan_.interval, run.fetched.sent, run, !screen_.glyphs().ascii);
  // A good run clears the failure of the one before.
  state_.failure = run.fetched.ok ? std::string() : run.fetched.failure;
  if (run.fetched.ok) {
    // A failed run skips the merge, so the series keep their values and are not marked stale for
    // it.
    QueryReply reply;
    if (auto read = readQueryReply(std::move(run.fetched.body), reply); !read) {
      ctx_.client.log.error(read.error());
      state_.failure = read.error();
      // The report belongs to the caller, which can thus see that a reply which arrived but could
      // not be read counts as failed.
      run.fetched.ok = false;
    } else if (reply.content) {
      dashboard_.merge(*reply.content, ctx_.client.log);
    }
  }
  draw();
}

std::vector<int> DashboardView::eventFds() {
  std::vector<int> fds = screen_.eventFds();
  // A negative descriptor means there is none to wait on.
  if (signals_.fd() >= 0) fds.push_back(signals_.fd());
  return fds;
}

bool DashboardView::onEvents() {
  events_.clear();
  screen_.readEvents(events_);
  bool again = false;
  for (const std::string& e : events_) {
    const std::size_t groups = dashboard_.series().size();
    if (e == "<PageDown>") {
      // The page after the one shown: drawDashboard reports where it ends.
      tui::Canvas probe(screen_.width(), screen_.height());
      auto [first, end] = drawDashboard(probe, dashboard_, state_, screen_.glyphs());
      (void)first;
      // On the last page end equals the number of groups and the position stays. With 9 groups,
      // four a page, the first press gives 4 and the second 8.
      if (end < groups) state_.firstGroup = end;
      again = true;
      continue;
    }
    if (e == "<PageUp>") {
      // Measured afresh for each key, as several may come in one batch before anything is drawn.
      tui::Canvas probe(screen_.width(), screen_.height());
      auto [first, end] = drawDashboard(probe, dashboard_, state_, screen_.glyphs());
      (void)end;
      // Any group of the previous page will do, as drawing finds the page's start: from 4 this
      // asks for 3, which lies on page 0. The test keeps the unsigned value from wrapping below
      // zero.
      state_.firstGroup = first > 0 ? first - 1 : 0;
      again = true;
      continue;
    }
    // The phase is passed along because pausing and resuming depend on the current state.
    switch (player::keyAction(e, paused_ ? player::Phase::paused : player::Phase::playing)) {
      case player::Action::quit:
        return false;
      case player::Action::pause:
        paused_ = true;
        again = true;
        break;
      case player::Action::resume:
        paused_ = false;
        again = true;
        break;
      case player::Action::suspend:
        screen_.suspend();
        // The screen needs a full frame again after suspend returns.
        again = true;
        break;
      case player::Action::relayout:
      case player::Action::redraw:
        again = true;
        break;
      default:
        break;
    }
  }
  // The screen takes the ending signals itself while it is up; a resize comes as its event.
  for (char c : signals_.take()) {
    if (c == 'i' || c == 't') return false;
  }
  if (again) draw();
  return true;
}

std::optional<player::Clock::TimePoint> DashboardView::redrawAt(player::Clock::TimePoint now) {
  if (!lastStart_) return std::nullopt;
  // Once a second, for the time since the last run and the countdown.
  const auto since = now - *lastStart_;
  // Whole seconds since the start plus one, so the time returned lies after now: 2.3s after the
  // start it is the 3s mark, and at exactly 3s it is 4s.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(since) + std::chrono::seconds(1);
  return *lastStart_ + seconds;
}

std::string DashboardView::timing() const {
  // Comes before the other cases, so a paused watch shows no countdown.
  if (paused_) return "paused";
  if (!lastStart_) return "";
  const auto now = clock_.now();
  // Counted from the start of the last run: with an interval of 5s, 2s after the start, the text
  // says 2s ago and next in 3s.
  const auto next = *lastStart_ + plan_.interval;
  return "last run " + secondsText(now - *lastStart_) + " ago" + (ctx_.utf8 ? " \u00b7 " : " - ") +
         "next in " + secondsText(next - now);
}

void DashboardView::draw() {
  const int w = screen_.width(), h = screen_.height();
  // The canvas is reused between frames and replaced when the screen's size has changed.
  if (canvas_.width() != w || canvas_.height() != h) canvas_ = tui::Canvas(w, h);
  state_.timing = timing();
  const auto shown = drawDashboard(canvas_, dashboard_, state_, screen_.glyphs());
  // Keeps the page's start, so after a resize the page holding that same group is shown.
  state_.firstGroup = shown.first;
  screen_.show(canvas_);
}

}  // namespace korq::watch
