/*
 * Maps key and terminal events to playback actions, steps the play speed and builds the footer
 * row. The functions keep no state: the caller passes the phase, speed or FooterState in and acts
 * on what comes back. footerText hands the items from footerItems to tui::fitStatus to make them
 * fit the width, so the order in which items are pushed matters for what is lost first on a narrow
 * terminal.
 */
#include "player/controls.h"

#include <fmt/format.h>

#include <iterator>

#include "lib/tui/screen.h"

namespace korq::player {
namespace {

// One row per event with its action in each phase. An event that must not count as "any key", such
// as a mouse release, needs a row here, because keyAction turns unlisted ones into next.
constexpr struct {
  std::string_view event;
  Action playing, paused, held;
} kKeys[] = {
    {"q", Action::quit, Action::quit, Action::quit},
    {tui::kCtrlC, Action::quit, Action::quit, Action::quit},
    {tui::kTerminate, Action::quit, Action::quit, Action::quit},
    {tui::kResize, Action::relayout, Action::relayout, Action::relayout},
    {"<C-z>", Action::suspend, Action::suspend, Action::suspend},
    {tui::kSuspend, Action::suspend, Action::suspend, Action::suspend},
    {tui::kResume, Action::redraw, Action::redraw, Action::redraw},
    {"<MouseRelease>", Action::none, Action::none, Action::none},
    {" ", Action::pause, Action::resume, Action::next},
    {"<Left>", Action::next, Action::back, Action::next},
    {"<Right>", Action::next, Action::forward, Action::next},
    {"+", Action::faster, Action::faster, Action::next},
    {"-", Action::slower, Action::slower, Action::next},
};

}  // namespace

Action keyAction(std::string_view event, Phase phase) {
  for (const auto& k : kKeys) {
    if (k.event != event) continue;
    switch (phase) {
      case Phase::playing:
        return k.playing;
      case Phase::paused:
        return k.paused;
      case Phase::held:
        return k.held;
    }
  }
  return Action::next;
}

double stepSpeed(double speed, bool faster) {
  if (faster) {
    // Strict comparison lets a speed outside the list find its neighbour: 3 goes up to 4 and down
    // to 2.
    for (double s : kPlaySpeeds)
      if (s > speed) return s;
    return speed;
  }
  for (auto it = std::rbegin(kPlaySpeeds); it != std::rend(kPlaySpeeds); ++it)
    if (*it < speed) return *it;
  return speed;
}

std::string durationText(std::chrono::milliseconds d) {
  const long long ms = d.count();
  if (ms < 1000) return fmt::format("{}ms", ms);
  // 1500 ms becomes 1.500, then 1.5. For 10000 ms the trimming of zeros stops at the point, which
  // keeps the 10 whole before the point goes too.
  std::string s = fmt::format("{}.{:03}", ms / 1000, ms % 1000);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + "s";
}

std::vector<tui::StatusItem> footerItems(const FooterState& s, bool ascii) {
  std::vector<tui::StatusItem> items;
  if (s.phase == Phase::held) {
    items.push_back({fmt::format("end {}/{}", s.row, s.total), {}});
    items.push_back({"any key: next", {}});
    return items;
  }
  items.push_back({fmt::format("{}/{}", s.row, s.total), {}});
  items.push_back({fmt::format("{:g}x", s.speed), {}});
  // While playing with row 0, before the first row, there is no wait to show, so neither item
  // appears.
  if (s.phase == Phase::paused)
    items.push_back({"paused", {}});
  else if (s.row > 0)
    items.push_back({"wait " + durationText(s.wait), {}});
  // "2006-01-02 15:04:05 -0700 MST": the date and time of day, or the time of day alone.
  if (s.time.size() >= 19)
    items.push_back({std::string(s.time.substr(0, 19)), std::string(s.time.substr(11, 8))});
  items.push_back({s.phase == Phase::paused ? "space resume" : "space pause", {}});
  items.push_back({ascii ? "<-/-> step" : "←/→ step", {}});
  items.push_back({"+/- speed", {}});
  items.push_back({"q next", {}});
  return items;
}

std::string footerText(const FooterState& s, int width, bool ascii) {
  return tui::fitStatus(footerItems(s, ascii), ascii ? " | " : " · ", width, ascii);
}

}  // namespace korq::player
