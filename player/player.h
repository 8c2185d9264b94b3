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
#include "player/controls.h"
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

// The notes of a sparkline's title: "min 12.100", "max 99.000", "avg 54.210" of the values it
// holds; none without values.
void setNotes(tui::Sparkline& s);

// The smallest screen the widgets are drawn on; a smaller one shows "terminal too small".
inline constexpr int kMinWidth = 10;
inline constexpr int kMinHeight = 4;

// Where things go on a screen of a given size.
struct ScreenLayout {
  bool tooSmall = false;
  std::vector<tui::Grid::Placed> places;  // the grid's widgets, over every row but the last
  tui::Rect footer;                       // the last row
  int maxElem = 0;                        // width × screenRatio, truncated
};
ScreenLayout layoutScreen(const tui::Grid& grid, int width, int height, double screenRatio);

// Plays one series full-screen: a sparkline per numeric column, an info list of the text
// columns, a footer row. Filled on the feeding thread before play() starts; after that only
// the player thread touches it, except feedFrame (the feeder) and sem.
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
  // Lays the screen out again for the terminal's size now: places, maxElem, and the values
  // each sparkline keeps, taken again from the rows already shown.
  void relayout();

  // The player thread's body: start the screen, lay out, draw, run the event loop, give the
  // terminal back. A screen that cannot start closes the frame queue.
  void play();
  // Hands one frame over; returns only when the player took it. Fails with "player exited"
  // (the player could not start) or "player exit" (the playback has ended).
  Status feedFrame(const PlayData& frame);

  // One frame: apply it, draw it, wait out its time (the last row: wait for a key).
  void render(const PlayData& frame);
  // Puts a frame into the state as the newest row shown: sparkline values, titles and
  // min/max/avg, the list rows, the frame counter, the frame's wait (sleep) and the group
  // title. Draws and waits for nothing.
  void apply(const PlayData& frame);
  // Shows row k (from 0) of those shown so far: each sparkline the last maxElem values it
  // had up to that row, the list and the titles of that row. Frames are read again, never
  // copied or built anew.
  void viewRow(std::size_t k);
  // The widgets at their places and the footer, clipped to the canvas.
  void compose(tui::Canvas& canvas) const;

  // Paused, holding the last row, or playing.
  Phase phase() const;
  std::size_t rowOnScreen() const { return view_; }  // from 0
  double speed() const { return playSpeed_; }        // + and - change it
  // What the footer row says now.
  FooterState footerState() const;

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
  std::string tags;      // "host=web1 os=linux": above the list rows, else before the group title

 private:
  enum class Woke { events, frame, closed, timeout, hangup };
  // What the events did: the wait goes on, the next row is due, the held last row was let
  // go, or the playback is to end.
  enum class Then { stay, next, done, quit };
  // One wait for the terminal, the signal (when signal), a frame on offer (when frames) and
  // the deadline.
  Woke waitFor(bool frames, bool signal, std::optional<Clock::TimePoint> deadline);
  // Takes the terminal's waiting events and does what they mean in the current phase.
  // Outside a frame's wait, keys for the next row or for stepping mean nothing.
  Then takeEvents(bool inWait);
  // Waits out the frame's time; paused, the wait stands still. Cut short or run to its end,
  // the frame's stamp becomes prevts (run to its end, the frame is drawn again). On the last
  // row it waits for a key instead.
  void waitOut(const PlayData& frame);
  void eventLoop(const std::string_view* trace, const std::exception* err);
  void loop();
  void draw();
  bool lastRow() const { return totalFrames > 0 && curFrames >= totalFrames; }
  // What is left of the running wait.
  std::chrono::milliseconds waitLeft();
  // The sparkline of each name index (null for a text-only name), and whether there is a
  // time column; made once the columns are known.
  void indexColumns();
  // The list rows, the time text and the group title of row k, from values_ of that row.
  void showRowTexts(std::size_t k);
  std::string groupTitle(std::size_t k) const;

  double playSpeed_;
  log::Logger log_;
  std::unique_ptr<Clock> clock_;
  ScreenLayout layout_;
  tui::Canvas canvas_;
  std::vector<const PlayData*> shown_;  // every row shown, oldest first
  std::size_t view_ = 0;                // the row on screen
  bool paused_ = false;
  Clock::TimePoint deadline_;          // of the running wait
  std::chrono::milliseconds left_{0};  // of the wait while it stands still
  std::vector<tui::Sparkline*> byIndex_;
  // For each block of kBlock rows shown, the name indices with a number in it (maskWords_
  // words of bits a block), so that stepping back passes over rows a sparse column lacks.
  static constexpr std::size_t kBlock = 256;
  std::size_t maskWords_ = 0;
  std::vector<std::uint64_t> valuesIn_;
  bool indexed_ = false;
  bool hasTime_ = false;
  std::string timeText_;  // of the row on screen
  LocalTimeFormatter times_;
  std::vector<std::optional<Value>> values_;
  std::vector<std::string> events_;
  std::vector<pollfd> fds_;
};

}  // namespace korq::player
