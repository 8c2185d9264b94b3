#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/json/document.h"
#include "lib/tui/canvas.h"
#include "lib/tui/screen.h"
#include "lib/tui/widgets.h"
#include "logger/logger.h"
#include "player/clock.h"
#include "player/handoff.h"
#include "present/timefmt.h"
#include "util/sem.h"

namespace korq::player {

// How the cells of a played series turn into frame values: one entry per column position.
// Several columns may share a name; a frame then holds the last number or text among them.
struct FrameColumns {
  static constexpr int kTime = -1;
  std::vector<std::string> names;  // distinct names other than "time", first seen first
  std::vector<int> nameOf;         // column position → index into names, or kTime
};

// One frame: a row of the series and its time stamp. Its values are read from the row's
// cells when the frame is shown (frameValues), so a frame costs a few bytes whatever its row
// holds; the row's document outlives the playback.
struct PlayData {
  json::Cell row;
  std::int64_t ts = 0;  // milliseconds since the Unix epoch; 0 without a "time" column
};

using Value = std::variant<double, std::string_view>;

// The values of a frame by name index: the number or text of each name, when it has one.
void frameValues(const FrameColumns& columns, const PlayData& frame, const log::Logger& log,
                 std::vector<std::optional<Value>>& out);

// The frame written out with its type and field names, values in ascending name order
// (the "feed frame" debug line).
std::string debugDump(const FrameColumns& columns, const PlayData& frame, const log::Logger& log);

// Line colours of new sparklines, by order of creation: red, green, yellow, blue, magenta,
// cyan, white, then red again.
inline constexpr tui::Color sparklineColors[] = {
    tui::kRed, tui::kGreen, tui::kYellow, tui::kBlue, tui::kMagenta, tui::kCyan, tui::kWhite};

// Pacing of frames.
inline constexpr std::chrono::milliseconds kDefaultWait{100};
inline constexpr std::chrono::milliseconds kWaitLimit{30000};
inline constexpr std::chrono::milliseconds kLongWait{1000};

// The wait of a frame with time stamp ts after the frame of prevts at the given speed:
// |ts - prevts| / speed in whole milliseconds; 100 ms when prevts is 0 or that is 0; 1 s when
// it is above 30 s.
std::chrono::milliseconds frameWait(std::int64_t ts, std::int64_t prevts, double speed);

// "100ms", "625ms", "1s", "1.5s", "30s".
std::string durationText(std::chrono::milliseconds d);

// Plays one series full-screen: a sparkline per numeric column, an info list of the text
// columns. Filled on the feeding thread before play() starts; after that only the player
// thread touches it, except feedFrame (the feeder) and sem.
class Player {
 public:
  Player(std::string title, std::unique_ptr<tui::Screen> screen, double playSpeed, log::Logger log,
         std::unique_ptr<Clock> clock = steadyClock());
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // A numeric column's sparkline, coloured by how many came before it.
  void addSparkline(const std::string& name);
  // A text column of the info list.
  void addListColumn(const std::string& name);

  // The size and the share of the screen each widget area gets; maxElem from it.
  void setupScreen();
  // The sparkline group, the info list (and listfmt, its row format) and their places on
  // the grid.
  void setupGrid();

  // The player thread's body: start the screen, lay out, draw, run the event loop, give the
  // terminal back. A screen that cannot start closes the frame queue.
  void play();
  // Hands one frame over; returns only when the player took it. Fails with "player exited"
  // (the player could not start) or "player exit" (the playback has ended).
  Status feedFrame(const PlayData& frame);

  // One frame: apply it, draw it (when there is a sparkline group), wait out its time.
  void render(const PlayData& frame);
  // Puts a frame into the state: sparkline values and titles, the list rows, the frame
  // counter, the frame's wait (sleep) and the group title. Draws and waits for nothing.
  void apply(const PlayData& frame);
  // The widgets at their places on the grid, clipped to the canvas.
  void compose(tui::Canvas& canvas) const;

  // Everything below is the player's state, in the order a newcomer needs it.
  std::map<std::string, std::unique_ptr<tui::Sparkline>> sparklines;
  std::set<std::string> lists;
  std::string title;
  Handoff<PlayData> feedQueue;
  int width = 0;
  int height = 0;
  double screenRatio = 0;
  int maxElem = 0;
  std::chrono::milliseconds sleep{0};
  Sem sem;
  std::unique_ptr<tui::Screen> screen;  // the terminal: events in, frames out
  std::int64_t prevts = 0;
  tui::Grid grid;
  std::optional<tui::SparklineGroup> sparklineGroup;
  std::optional<tui::ListBox> listGroup;
  std::string listfmt;  // printf-style, name then value: "%4s: %s" for host and os
  long long totalFrames = 0;
  long long curFrames = 0;
  FrameColumns columns;  // set by the frame builder

 private:
  enum class Woke { events, frame, closed, timeout, hangup };
  enum class Keys { none, quit };
  // One wait for the terminal, the signal, a frame on offer (when frames) and the deadline.
  Woke waitFor(bool frames, std::optional<Clock::TimePoint> deadline);
  // Takes the terminal's waiting events: q, Ctrl+C and an ending signal quit; a resize
  // redraws at the new size.
  Keys takeEvents();
  // Waits out the frame's time. Run to its end, the frame is drawn again and its stamp
  // becomes prevts; a key, the signal or a hang-up ends it early.
  void waitOut(const PlayData& frame);
  void eventLoop(const std::string_view* trace, const std::exception* err);
  void loop();
  void draw();

  double playSpeed_;
  log::Logger log_;
  std::unique_ptr<Clock> clock_;
  std::vector<tui::Grid::Placed> places_;
  tui::Canvas canvas_;
  LocalTimeFormatter times_;
  std::vector<std::optional<Value>> values_;
  std::vector<std::string> events_;
  std::vector<pollfd> fds_;
};

}  // namespace korq::player
