/*
 * Checks the key table, the speed steps and the footer as plain functions, with tables of cases
 * and no terminal. Each test loops over its cases and compares whole results, so a change to the
 * footer's wording, item order or separators shows up as a differing string. The failure messages
 * name inputs of the case, since one loop runs them all.
 */
#include "player/controls.h"

#include <gtest/gtest.h>

#include "lib/tui/canvas.h"
#include "lib/tui/screen.h"

namespace korq::player {
namespace {

using namespace std::chrono_literals;

// Events are matched exactly, so "Q" is just another key while "q" quits. A mouse release is
// checked apart from a press because only the release is ignored.
TEST(Keys, WhatEachKeyDoesInEachPhase) {
  constexpr Phase P = Phase::playing, S = Phase::paused, H = Phase::held;
  struct Case {
    std::string_view event;
    Phase phase;
    Action action;
  } cases[] = {
      // The same in every phase.
      {"q", P, Action::quit},
      {"q", S, Action::quit},
      {"q", H, Action::quit},
      {tui::kCtrlC, S, Action::quit},
      {tui::kTerminate, H, Action::quit},
      {tui::kResize, P, Action::relayout},
      {tui::kResize, S, Action::relayout},
      {tui::kResize, H, Action::relayout},
      {"<C-z>", P, Action::suspend},
      {tui::kSuspend, S, Action::suspend},
      {tui::kResume, H, Action::redraw},
      {"<MouseRelease>", P, Action::none},
      {"<MouseRelease>", H, Action::none},
      // Playing: space pauses, + and - change the speed, anything else is the next row.
      {" ", P, Action::pause},
      {"+", P, Action::faster},
      {"-", P, Action::slower},
      {"<Left>", P, Action::next},
      {"<Right>", P, Action::next},
      {"x", P, Action::next},
      {"Q", P, Action::next},
      {"<MouseLeft>", P, Action::next},
      {"<Enter>", P, Action::next},
      // Paused: the arrows step, space resumes, anything else is the next row.
      {" ", S, Action::resume},
      {"<Left>", S, Action::back},
      {"<Right>", S, Action::forward},
      {"+", S, Action::faster},
      {"-", S, Action::slower},
      {"x", S, Action::next},
      {"<Up>", S, Action::next},
      // Held on the last row: any key lets it go.
      {" ", H, Action::next},
      {"<Left>", H, Action::next},
      {"+", H, Action::next},
      {"<MouseLeft>", H, Action::next},
  };
  for (const Case& c : cases)
    EXPECT_EQ(keyAction(c.event, c.phase), c.action)
        << c.event << " in phase " << static_cast<int>(c.phase);
}

TEST(Keys, SpeedsStepThroughThoseOfTheCommands) {
  // The expected list holds the speeds after successive presses, so 1 going up gives 2, 4, 8 and
  // then 8 again at the end of the range.
  struct Case {
    double from;
    bool faster;
    std::vector<double> then;  // after each press
  } cases[] = {
      {1, true, {2, 4, 8, 8}},
      {1, false, {0.5, 0.1, 0.1}},
      {0.1, true, {0.5, 1}},
      {3, true, {4}},  // not one of them: the next one up
      {3, false, {2}},
      {0.05, false, {0.05}},
      {20, true, {20}},
  };
  for (const Case& c : cases) {
    double s = c.from;
    std::vector<double> got;
    // Each result is fed back in as the next start. Comparing doubles exactly works because
    // stepSpeed returns a listed value or its input unchanged.
    for (std::size_t i = 0; i < c.then.size(); ++i) got.push_back(s = stepSpeed(s, c.faster));
    EXPECT_EQ(got, c.then) << c.from << (c.faster ? " +" : " -");
  }
}

// The full line takes 87 columns, so it fits at 87, and at 86 the date goes, which saves 11
// columns. At 40 the text up to the short time takes 30, and adding the separator and "space
// pause" would make 44.
TEST(Footer, CutFromTheRightShortTimeFirstCounterAndSpeedLast) {
  const FooterState playing{Phase::playing, 4, 60, 1, 1000ms, "2023-10-27 10:28:14 +0000 UTC"};
  FooterState paused = playing;
  paused.phase = Phase::paused;
  paused.speed = 0.5;
  FooterState held = playing;
  held.phase = Phase::held;
  held.row = 60;
  FooterState noTime = playing;
  noTime.time = "";
  noTime.wait = 100ms;
  struct Case {
    // A reference, so the states above must outlive the table.
    const FooterState& state;
    int width;
    bool ascii;
    std::string text;
  } cases[] = {
      {playing, 200, false,
       "4/60 · 1x · wait 1s · 2023-10-27 10:28:14 · space pause · ←/→ step · +/- speed · q next"},
      {playing, 87, false,
       "4/60 · 1x · wait 1s · 2023-10-27 10:28:14 · space pause · ←/→ step · +/- speed · q next"},
      {playing, 86, false,
       "4/60 · 1x · wait 1s · 10:28:14 · space pause · ←/→ step · +/- speed · q next"},
      {playing, 80, false,
       "4/60 · 1x · wait 1s · 10:28:14 · space pause · ←/→ step · +/- speed · q next"},
      {playing, 40, false, "4/60 · 1x · wait 1s · 10:28:14"},
      {playing, 20, false, "4/60 · 1x · wait 1s"},
      {playing, 12, false, "4/60 · 1x"},
      {playing, 3, false, "4/60"},  // the canvas cuts the rest
      {playing, 80, true,
       "4/60 | 1x | wait 1s | 10:28:14 | space pause | <-/-> step | +/- speed | q next"},
      {paused, 200, false,
       "4/60 · 0.5x · paused · 2023-10-27 10:28:14 · space resume · ←/→ step · +/- speed · q "
       "next"},
      {paused, 40, false, "4/60 · 0.5x · paused · 10:28:14"},
      {held, 200, false, "end 60/60 · any key: next"},
      {held, 20, false, "end 60/60"},
      {noTime, 80, false, "4/60 · 1x · wait 100ms · space pause · ←/→ step · +/- speed · q next"},
  };
  for (const Case& c : cases) {
    const std::string text = footerText(c.state, c.width, c.ascii);
    EXPECT_EQ(text, c.text) << c.width;
    // At width 3 the counter alone still takes 4 columns, as it is kept even when it does not fit,
    // so the limit is checked only for the wider cases.
    if (c.width >= 20) {
      EXPECT_LE(tui::textColumns(text, c.ascii), c.width) << text;
    }
  }
}

}  // namespace
}  // namespace korq::player
