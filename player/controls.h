#pragma once
// What the keys do in a full-screen playback and what its footer row says, as functions of
// the playback's state, for any view that plays rows one after another.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tui/widgets.h"

namespace korq::player {

// Where a playback stands: rows coming at their pace, stopped on a row the user may step
// from, or on its last row waiting for a key.
enum class Phase { playing, paused, held };

enum class Action {
  none,
  quit,  // end the playback
  next,  // the next row now (held: end the playback)
  pause,
  resume,   // back to the newest row, playing on with what was left of its wait
  back,     // one row back among those shown
  forward,  // one row forward; on the newest row, the next row, staying paused
  faster,   // the next of the play speeds, from the next wait on
  slower,
  relayout,  // the terminal's size changed
  suspend,   // give the terminal back and stop, as Ctrl+Z at a shell
  redraw,    // the process was continued: draw every cell again
};

// What an event (a key's or a terminal event's identifier, lib/tui/screen.h) does in a
// phase. q, Ctrl+C, an ending signal, a resize, Ctrl+Z and a continue mean the same in every
// phase; a mouse button's release means nothing (its press was the click).
Action keyAction(std::string_view event, Phase phase);

// The speeds of the speed_play_* commands, slowest first.
inline constexpr double kPlaySpeeds[] = {0.1, 0.5, 1, 2, 4, 8};
// The speed after speed among kPlaySpeeds, faster or slower; the ends stay where they are.
double stepSpeed(double speed, bool faster);

// A wait as the title and the footer show it: "100ms", "625ms", "1s", "1.5s", "30s".
std::string durationText(std::chrono::milliseconds d);

// What the footer row tells about a playback.
struct FooterState {
  Phase phase = Phase::playing;
  long long row = 0;    // the row on screen, from 1 (0: none yet)
  long long total = 0;  // rows in the series
  double speed = 1;
  std::chrono::milliseconds wait{0};  // the wait of the newest row
  std::string_view time;  // the row's time, "2006-01-02 15:04:05 -0700 MST"; empty: none
};

// The footer's items, left to right: the counter, the speed, the wait (or "paused"), the
// row's time (the time of day alone as its short form), then the key hints. On the last row:
// "end k/N" and "any key: next".
std::vector<tui::StatusItem> footerItems(const FooterState& s, bool ascii);

// The footer in at most width columns: short forms first, then items cut from the right, so
// the counter and the speed go last.
std::string footerText(const FooterState& s, int width, bool ascii);

}  // namespace korq::player
