/*
 * Plays a series full-screen, one row at a time. feedFrame() runs on the feeding thread and hands
 * over references, while play() and what it calls run on the drawing thread. There loop() takes a
 * frame, and render() folds it into the sparklines and the list, draws it and waits out its time;
 * keys are served in both waits. Rows taken stay in shown_ as pointers, so that viewRow() can
 * rebuild an older one, and the frames must therefore outlive the playback. The threads meet at
 * the hand-over queue and at sem.
 */
#include "player/player.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "lib/json/writer.h"
#include "logger/value.h"
#include "present/view.h"
#include "util/error.h"
#include "util/recover.h"

namespace korq::player {

// ---- frames ----

void frameValues(const FrameColumns& columns, const PlayData& frame, const log::Logger& log,
                 std::vector<std::optional<Value>>& out) {
  // Every slot starts empty, and a later cell of the same name overwrites an earlier one: for the
  // columns v, v the row 1, 2 gives v = 2. Texts are kept as views, not copies.
  out.assign(columns.names.size(), std::nullopt);
  std::size_t k = 0;
  for (json::Cell cell : frame.row.elements()) {
    // Cells beyond the last column are ignored, and a row that is too short leaves its remaining
    // slots empty.
    if (k == columns.nameOf.size()) break;
    const int name = columns.nameOf[k++];
    if (name == FrameColumns::kTime) continue;
    switch (cell.kind()) {
      case json::Kind::number:
        out[static_cast<std::size_t>(name)] = parseJsonNumber(cell.text(), log);
        break;
      case json::Kind::string:
        out[static_cast<std::size_t>(name)] = cell.text();
        break;
      default:
        break;  // null, boolean, list, object: no value in this frame
    }
  }
}

// Lists the values in the order of their names and leaves out columns without one. A row with cpu
// 0.5 and host "a" at 1000 ends in {"cpu":0.5, "host":"a"}, ts:1000}.
std::string debugDump(const FrameColumns& columns, const PlayData& frame, const log::Logger& log) {
  std::vector<std::optional<Value>> values;
  frameValues(columns, frame, log, values);
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i]) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return columns.names[a] < columns.names[b]; });
  std::string out = "&player.playData{data:map[string]interface {}{";
  bool first = true;
  for (std::size_t i : order) {
    if (!first) out += ", ";
    first = false;
    json::appendQuoted(&out, columns.names[i]);
    out += ':';
    if (const double* d = std::get_if<double>(&*values[i]))
      fmt::format_to(std::back_inserter(out), "{}", *d);
    else
      json::appendQuoted(&out, std::get<std::string_view>(*values[i]));
  }
  fmt::format_to(std::back_inserter(out), "}}, ts:{}}}", frame.ts);
  return out;
}

// ---- pacing ----

std::chrono::milliseconds frameWait(std::int64_t ts, std::int64_t prevts, double speed) {
  // The distance taken exactly (modulo 2^64 it is exact), then as a double.
  const auto a = static_cast<std::uint64_t>(ts), b = static_cast<std::uint64_t>(prevts);
  const std::uint64_t diff = ts >= prevts ? a - b : b - a;
  const double w = static_cast<double>(diff) / speed;
  std::chrono::milliseconds sleep{0};
  // Whole milliseconds above the limit: w at or past limit + 1 (also NaN and infinity).
  const bool tooLong = !(w < static_cast<double>(kWaitLimit.count() + 1));
  // The cast is reached only for a w below the limit, so it cannot overflow. It drops the
  // fraction.
  if (!tooLong) sleep = std::chrono::milliseconds(static_cast<std::int64_t>(w));
  // A prevts of 0 stands for no row before, so the first row gets the default wait, and so does
  // every row of a series without stamps. A wait cut to zero gets it too: the stamps 1000 and 1001
  // at speed 8 give 0.125 ms, which becomes 0.
  if (prevts == 0 || (!tooLong && sleep.count() == 0)) sleep = kDefaultWait;
  if (tooLong && prevts != 0) sleep = kLongWait;
  return sleep;
}

// ---- the player ----

Player::Player(std::string name, std::unique_ptr<tui::Screen> screen, double playSpeed,
               log::Logger log, std::unique_ptr<Clock> clock)
    : title(std::move(name)),
      screen(std::move(screen)),
      playSpeed_(playSpeed),
      log_(std::move(log)),
      clock_(std::move(clock)) {}

Player::~Player() = default;

// The colour follows from how many sparklines exist already, so it depends on the order of the
// calls and starts over when the colours run out.
void Player::addSparkline(const std::string& name) {
  auto line = std::make_unique<tui::Sparkline>();
  line->title = name;
  line->titleStyle = {tui::kWhite};
  line->lineStyle = {sparklineColors[sparklines.size() % std::size(sparklineColors)]};
  sparklines.emplace(name, std::move(line));
}

void Player::addListColumn(const std::string& name) { lists.insert(name); }

namespace {

int maxElemFor(int width, double screenRatio) {
  return std::max(0, static_cast<int>(static_cast<double>(width) * screenRatio));
}

}  // namespace

void setNotes(tui::Sparkline& s) {
  s.notes.clear();
  if (s.values.empty()) return;
  double lo = s.values.front(), hi = lo, sum = 0;
  for (double v : s.values) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
  }
  const double n = static_cast<double>(s.values.size());
  double mean = sum / n;
  if (!std::isfinite(mean)) {  // the sum overflowed: a running mean cannot
    mean = 0;
    double k = 0;
    // Each step moves the mean towards v by the k-th part of the distance, so no total builds up:
    // 1e308 twice overflows as a sum, but here gives 1e308 and then a step of 0.
    for (double v : s.values) mean += (v - mean) / ++k;
  }
  s.notes = {fmt::format("min {:.3f}", lo), fmt::format("max {:.3f}", hi),
             fmt::format("avg {:.3f}", mean)};
}

ScreenLayout layoutScreen(const tui::Grid& grid, int width, int height, double screenRatio) {
  ScreenLayout l;
  l.maxElem = maxElemFor(width, screenRatio);
  l.tooSmall = width < kMinWidth || height < kMinHeight;
  if (l.tooSmall) return l;
  l.places = grid.layout({0, 0, width, height - 1});
  l.footer = {0, height - 1, width, 1};
  return l;
}

// The columns must be registered by now, because the ratio depends on which kinds exist, and
// maxElem depends on the ratio. With both kinds each gets half: a width of 101 gives 50 values.
void Player::setupScreen() {
  width = screen->width();
  height = screen->height();
  grid.setRect({0, 0, width, std::max(0, height - 1)});
  screenRatio = 1.0;
  if (!lists.empty() && !sparklines.empty()) screenRatio = 0.5;
  maxElem = maxElemFor(width, screenRatio);
  log_.debugf("width:height: %d:%d, max elem: %d", width, height, maxElem);
}

// Runs once, after setupScreen(), whose ratio and size it uses. The group keeps raw pointers to
// the sparklines, so none of them may be removed later. The numbers 0 and 1 given to the grid
// items are what compose() tells the two widgets apart by.
void Player::setupGrid() {
  std::optional<tui::Grid::Item> group, list;
  if (!sparklines.empty()) {
    sparklineGroup.emplace();
    sparklineGroup->borderStyle = {tui::kWhite};
    sparklineGroup->titleStyle = {tui::kWhite};
    for (auto& [name, line] : sparklines) sparklineGroup->lines.push_back(line.get());  // by name
    group = tui::Grid::column(screenRatio, 0);
    if (lists.empty()) sparklineGroup->title = tags;  // named before the first row comes
  }
  if (!lists.empty()) {
    std::size_t longest = 0;
    for (const std::string& n : lists) longest = std::max(longest, n.size());
    // The longest name sets the width of the field: host and os give "%4s: %s", so that os is
    // padded on the left and the colons line up.
    listfmt = fmt::format("%{}s: %s", longest);
    listGroup.emplace();
    listGroup->title = fmt::format("{} info", title);
    listGroup->borderStyle = {tui::kWhite};
    listGroup->titleStyle = {tui::kWhite};
    listGroup->textStyle = {tui::kRed};
    listGroup->selectedStyle = {tui::kWhite};
    listGroup->headerStyle = {tui::kWhite};
    listGroup->selected = 0;
    listGroup->wrap = true;
    if (!tags.empty()) listGroup->header = {tags};
    list = tui::Grid::row(screenRatio, 1);
  }
  if (group && list)
    grid.set({tui::Grid::row(1.0, {*group, *list})});
  else if (group)
    grid.set({*group});
  else if (list)
    grid.set({*list});
  layout_ = layoutScreen(grid, width, height, screenRatio);
}

void Player::relayout() {
  setupScreen();
  layout_ = layoutScreen(grid, width, height, screenRatio);
  // maxElem may have changed with the width, so the sparklines are filled again from the rows
  // kept: a wider screen shows older values that had been dropped.
  if (!shown_.empty()) viewRow(view_);
}

Phase Player::phase() const {
  // Paused comes before held, so the last row can be paused as well; it is held again after a
  // resume.
  if (paused_) return Phase::paused;
  return lastRow() ? Phase::held : Phase::playing;
}

FooterState Player::footerState() const {
  FooterState s;
  s.phase = phase();
  s.row = shown_.empty() ? 0 : static_cast<long long>(view_) + 1;
  s.total = totalFrames;
  s.speed = playSpeed_;
  s.wait = sleep;
  if (hasTime_ && !shown_.empty()) s.time = timeText_;
  return s;
}

void Player::compose(tui::Canvas& canvas) const {
  const tui::Glyphs& glyphs = screen->glyphs();
  if (layout_.tooSmall) {
    const std::string line =
        tui::fitStatus({{"terminal too small", "too small"}}, "", canvas.width(), glyphs.ascii);
    canvas.text(0, 0, line, {tui::kWhite}, canvas.width(), glyphs.ascii);
    return;
  }
  for (const auto& place : layout_.places) {
    if (place.widget == 0 && sparklineGroup)
      tui::drawSparklineGroup(canvas, place.rect, *sparklineGroup, glyphs);
    if (place.widget == 1 && listGroup) tui::drawList(canvas, place.rect, *listGroup, glyphs);
  }
  const tui::Rect& f = layout_.footer;
  canvas.text(f.x, f.y, footerText(footerState(), f.w, glyphs.ascii), {tui::kWhite}, f.right(),
              glyphs.ascii);
}

void Player::draw() {
  // A canvas of the right size is reused; only a resize makes a new one.
  if (canvas_.width() == width && canvas_.height() == height)
    canvas_.clear();
  else
    canvas_ = tui::Canvas(width, height);
  compose(canvas_);
  screen->show(canvas_);
}

void Player::play() {
  if (Status started = screen->start(); !started) {
    log_.error(started.error());
    // The guards below are not in place yet, so sem stays open here. Closing the queue is what
    // releases a feeder that waits in feedFrame().
    feedQueue.close();
    return;
  }
  struct Stop {
    Player& p;
    ~Stop() { p.screen->stop(); }
  } stop{*this};
  // Declared after the other guard and so destroyed before it: sem closes first, which releases a
  // waiting feeder, and then the screen stops.
  struct Close {
    Sem& s;
    ~Close() { s.close(); }
  } close{sem};
  // The layout and the first drawing are guarded like the loop: a failure there ends the
  // playback in the same order instead of the process.
  recover(
      [this] {
        setupScreen();
        setupGrid();
        log_.debugf("sparklines: %d, lists: %d", sparklines.size(), lists.size());
        draw();
        eventLoop(nullptr, nullptr);
      },
      [this](std::string_view t, const std::exception& e) { eventLoop(&t, &e); });
}

// Plays two parts. Without a trace it runs loop() under recover(); a failure there calls it again
// with the trace, which is logged, and the playback ends instead of starting over.
void Player::eventLoop(const std::string_view* trace, const std::exception*) {
  if (trace) {
    log_.errorf("player %s exit. panic stack: %s", title, *trace);
    return;
  }
  recover([this] { loop(); },
          [this](std::string_view t, const std::exception& e) { eventLoop(&t, &e); });
}

Player::Woke Player::waitFor(bool frames, bool signal, std::optional<Clock::TimePoint> deadline) {
  // The list is rebuilt for each wait in the order screen, signal, frames. semAt and frameAt point
  // at a valid entry only when their flag is set, so the checks below test the flag first.
  fds_.clear();
  for (int fd : screen->eventFds())
    if (fd >= 0) fds_.push_back({fd, POLLIN, 0});
  const std::size_t eventCount = fds_.size();
  const std::size_t semAt = fds_.size();
  if (signal) fds_.push_back({sem.wait().fd(), POLLIN, 0});
  const std::size_t frameAt = fds_.size();
  if (frames) fds_.push_back({feedQueue.offerFd(), POLLIN, 0});
  // Nothing to wait for and no end to the wait: nothing could ever end it.
  if (fds_.empty() && !deadline) return Woke::hangup;
  for (;;) {
    // A failing wait ends the playback like any failure in the loop: logged with its trace.
    if (Status waited = clock_->wait(fds_, deadline); !waited) throw Error(waited.error());
    // Nothing is ready: with a deadline that means its time has come, without one the wait simply
    // starts again.
    if (std::none_of(fds_.begin(), fds_.end(), [](const pollfd& p) { return p.revents; })) {
      if (deadline) return Woke::timeout;
      continue;
    }
    // Several ready at once: the signal first, then keys, then a frame.
    if (signal && (fds_[semAt].revents || sem.closed())) return Woke::closed;
    for (std::size_t i = 0; i < eventCount; ++i) {
      // The terminal went away: nothing more will come from it.
      if (fds_[i].revents & (POLLHUP | POLLERR | POLLNVAL)) return Woke::hangup;
      if (fds_[i].revents) return Woke::events;
    }
    if (frames && fds_[frameAt].revents) return Woke::frame;
  }
}

std::chrono::milliseconds Player::waitLeft() {
  // Rounded up, so that a remainder of 0.4 ms counts as 1 and not as none; a deadline already past
  // gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - clock_->now());
  return std::max(std::chrono::milliseconds(0), left);
}

// Works through the keys read in one go and tells the caller how to go on. The first key that ends
// the wait also ends the batch, and the keys after it are dropped. inWait is false when loop()
// calls between frames and true from waitOut().
Player::Then Player::takeEvents(bool inWait) {
  events_.clear();
  screen->readEvents(events_);
  // q or Ctrl+C among them ends the playback, whatever came before it.
  for (const std::string& e : events_)
    if (keyAction(e, Phase::playing) == Action::quit) return Then::quit;
  bool redraw = false;
  Then then = Then::stay;
  for (const std::string& e : events_) {
    const Phase now = phase();
    const Action action = keyAction(e, now);
    // Between frames the next row is coming anyway, and there is no row to step from.
    if (!inWait && (action == Action::next || action == Action::back || action == Action::forward))
      continue;
    switch (action) {
      case Action::none:
      case Action::quit:
        break;
      case Action::next:
        if (now == Phase::held) return Then::done;
        paused_ = false;
        then = Then::next;
        break;
      case Action::pause:
        paused_ = true;
        // The rest of the wait is put aside here and put back on resume: with 300 ms left at the
        // pause, the row stays for 300 ms after the resume, however long the pause was.
        left_ = waitLeft();
        redraw = true;
        break;
      case Action::resume:
        paused_ = false;
        // Stepping back while paused may have left an older row on the screen; playing goes on
        // from the newest.
        if (view_ + 1 != shown_.size()) viewRow(shown_.size() - 1);
        deadline_ = clock_->now() + left_;
        redraw = true;
        break;
      case Action::back:
        if (view_ > 0) viewRow(view_ - 1);
        redraw = true;
        break;
      case Action::forward:
        if (view_ + 1 < shown_.size()) {
          viewRow(view_ + 1);
          redraw = true;
        } else if (!lastRow()) {
          then = Then::next;  // the next row, still paused
        }
        break;
      case Action::faster:
      case Action::slower:
        // The new speed counts from the next row on; sleep and the deadline of the row on the
        // screen stay as they are.
        playSpeed_ = stepSpeed(playSpeed_, action == Action::faster);
        if (sparklineGroup && !shown_.empty()) sparklineGroup->title = groupTitle(view_);
        redraw = true;
        break;
      case Action::relayout:
        relayout();
        redraw = true;
        if (inWait && now == Phase::playing) then = Then::next;  // a resize ends the wait
        break;
      case Action::suspend: {
        // Only a running wait has time to save. While paused, left_ already holds the remainder,
        // and taking it again from the old deadline would spoil it.
        const bool running = inWait && now == Phase::playing;
        if (running) left_ = waitLeft();
        screen->suspend();
        relayout();
        if (running) deadline_ = clock_->now() + left_;  // the time away does not count
        redraw = true;
        break;
      }
      case Action::redraw:
        redraw = true;
        break;
    }
    if (then != Then::stay) break;
  }
  if (redraw) draw();
  return then;
}

void Player::loop() {
  for (;;) {
    switch (waitFor(true, true, std::nullopt)) {
      case Woke::closed:
        log_.debugf("player %s exit", title);
        return;
      case Woke::events:
        // Returning is enough to quit: the guard in play() closes sem, which ends the feeder's
        // offer.
        if (takeEvents(false) == Then::quit) return;
        break;
      case Woke::frame:
        // The offer may have been withdrawn between the wake-up and this call; take() then returns
        // null and the loop waits again.
        if (const PlayData* frame = feedQueue.take()) render(*frame);
        break;
      case Woke::hangup:
        return;
      case Woke::timeout:
        break;
    }
  }
}

void Player::render(const PlayData& frame) {
  // Has to come first: it sets the texts that draw() shows and the sleep that waitOut() uses.
  apply(frame);
  draw();
  waitOut(frame);
}

// Runs once, with the first row, so no column may be added afterwards. A column without a
// sparkline keeps a null pointer in byIndex_. The masks have one bit per name in words of 64,
// rounded up: 65 names need 2 words.
void Player::indexColumns() {
  if (indexed_) return;
  indexed_ = true;
  byIndex_.assign(columns.names.size(), nullptr);
  maskWords_ = (columns.names.size() + 63) / 64;
  for (std::size_t i = 0; i < columns.names.size(); ++i)
    if (auto it = sparklines.find(columns.names[i]); it != sparklines.end())
      byIndex_[i] = it->second.get();
  hasTime_ = std::find(columns.nameOf.begin(), columns.nameOf.end(), FrameColumns::kTime) !=
             columns.nameOf.end();
}

std::string Player::groupTitle(std::size_t k) const {
  std::string t;
  // Without a list the tags name the series here.
  if (!listGroup && !tags.empty()) t = tags + " | ";
  t += fmt::format("{} fields - {:.2f}X(S: {}) ({}) {}/{}", title, playSpeed_, durationText(sleep),
                   timeText_, k + 1, totalFrames);
  return t;
}

// Expects values_ to hold row k already, as the list rows are made from it; both callers fill it
// with frameValues().
void Player::showRowTexts(std::size_t k) {
  if (listGroup) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (!values_[i]) continue;
      if (const auto* text = std::get_if<std::string_view>(&*values_[i])) {
        // The field width counts characters, as the list shows them.
        const log::Arg args[] = {log::makeArg(columns.names[i]), log::makeArg(*text)};
        log::appendPrintf(rows.emplace_back(), listfmt, args, std::size(args));
      }
    }
    std::sort(rows.begin(), rows.end());
    listGroup->rows = std::move(rows);
  }
  timeText_.clear();
  times_.append(timeText_, shown_[k]->ts / 1000);
  if (sparklineGroup) sparklineGroup->title = groupTitle(k);
}

void Player::apply(const PlayData& frame) {
  indexColumns();
  // Stepped back: the sparklines hold an older row's window; the newest row's comes first.
  if (!shown_.empty() && view_ + 1 != shown_.size()) viewRow(shown_.size() - 1);
  shown_.push_back(&frame);
  view_ = shown_.size() - 1;
  const std::size_t block = view_ / kBlock;
  // One mask covers a block of kBlock rows, and the first row of a new block adds its words, all
  // zero.
  if (valuesIn_.size() < (block + 1) * maskWords_) valuesIn_.resize((block + 1) * maskWords_);
  frameValues(columns, frame, log_, values_);
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (!values_[i] || !byIndex_[i]) continue;
    if (const double* d = std::get_if<double>(&*values_[i])) {
      // Marks that this column has a number somewhere in the block, so that viewRow() can skip
      // blocks without one. Column 70 is bit 6 of word 1.
      valuesIn_[block * maskWords_ + i / 64] |= std::uint64_t{1} << (i % 64);
      tui::Sparkline& line = *byIndex_[i];
      line.values.push_back(*d);
      line.title = fmt::format("{} - {:.3f}", columns.names[i], *d);
      while (static_cast<int>(line.values.size()) > maxElem) line.values.pop_front();
      setNotes(line);
    }
  }
  // prevts is still the row before; waitOut() moves it on once this row's wait is over.
  sleep = frameWait(frame.ts, prevts, playSpeed_);
  ++curFrames;
  showRowTexts(view_);
}

// Puts the sparklines and the list back to how they stand with row k as the newest, for the
// present maxElem. It reads the kept rows backwards from k and stops as soon as every sparkline is
// full. A k out of range changes nothing.
void Player::viewRow(std::size_t k) {
  if (k >= shown_.size()) return;
  indexColumns();
  view_ = k;
  // The names whose sparklines still take values, as a mask like those of valuesIn_.
  std::vector<std::uint64_t> wanted(maskWords_);
  std::size_t open = 0;
  for (std::size_t i = 0; i < byIndex_.size(); ++i) {
    if (!byIndex_[i]) continue;
    byIndex_[i]->values.clear();
    if (maxElem <= 0) continue;
    wanted[i / 64] |= std::uint64_t{1} << (i % 64);
    ++open;
  }
  // Going backwards, the first number met for a column is its latest one, and only that one goes
  // into the title.
  std::vector<char> titled(byIndex_.size());
  // From row k back: each sparkline takes values until it holds maxElem. A block of rows
  // where none of them has a number is passed over whole.
  for (std::size_t j = k + 1; j-- > 0 && open > 0;) {
    const std::size_t block = j / kBlock;
    bool any = false;
    for (std::size_t w = 0; w < maskWords_ && !any; ++w)
      any = (valuesIn_[block * maskWords_ + w] & wanted[w]) != 0;
    if (!any) {
      // The loop steps j down before it uses it, so the next row is the last of the block before.
      // In the first block j becomes 0 and the loop ends.
      j = block * kBlock;  // the loop's step takes it to the block before
      continue;
    }
    frameValues(columns, *shown_[j], log_, values_);
    for (std::size_t i = 0; i < values_.size(); ++i) {
      tui::Sparkline* line = byIndex_[i];
      if (!line || !values_[i]) continue;
      const double* d = std::get_if<double>(&*values_[i]);
      if (!d || static_cast<int>(line->values.size()) >= maxElem) continue;
      if (!titled[i]) {
        line->title = fmt::format("{} - {:.3f}", columns.names[i], *d);
        titled[i] = 1;
      }
      // Added at the front, because older rows come later in this walk and the values run from old
      // to new.
      line->values.push_front(*d);
      if (static_cast<int>(line->values.size()) == maxElem) {
        --open;
        // A full sparkline no longer asks for rows, so blocks that have numbers only for it are
        // skipped from now on.
        wanted[i / 64] &= ~(std::uint64_t{1} << (i % 64));
      }
    }
  }
  for (std::size_t i = 0; i < byIndex_.size(); ++i) {
    if (!byIndex_[i]) continue;
    // No number was found for this column up to row k, so the title is the bare name, without a
    // value left over from a newer row.
    if (!titled[i]) byIndex_[i]->title = columns.names[i];
    setNotes(*byIndex_[i]);
  }
  // The walk has overwritten values_ with older rows, so row k is read again for the list and the
  // time.
  frameValues(columns, *shown_[k], log_, values_);
  showRowTexts(k);
}

void Player::waitOut(const PlayData& frame) {
  // Set even though the deadline is known: a row that arrives while paused has no running wait,
  // and a resume gives it this full time.
  left_ = sleep;
  deadline_ = clock_->now() + sleep;
  for (;;) {
    std::optional<Clock::TimePoint> until;
    // A paused or held row has no deadline and stays until something else ends the wait.
    if (phase() == Phase::playing) until = deadline_;
    // The feeder closes the signal once it has handed the last row over: from then on only
    // a key ends the playback.
    switch (waitFor(false, !lastRow(), until)) {
      case Woke::timeout:
        draw();
        prevts = frame.ts;
        return;
      case Woke::closed:
        log_.debugf("player %s exit", title);
        return;
      case Woke::hangup:
        sem.close();
        return;
      case Woke::frame:
        return;
      case Woke::events:
        break;
    }
    switch (takeEvents(true)) {
      case Then::stay:
        break;
      case Then::next:
        // Cut short like run out: the next wait is measured from this row.
        prevts = frame.ts;
        return;
      case Then::done:
        // Closing sem is what makes loop() leave when it waits next; after a bare return it would
        // go on waiting for a frame. The hang-up and the quit rely on the same.
        sem.close();
        return;
      case Then::quit:
        log_.debugf("player %s exit during playing", title);
        sem.close();
        return;
    }
  }
}

// Runs on the feeding thread and returns once the player has taken the frame, not once it is
// drawn. The player keeps a pointer to it for the rest of the playback.
Status Player::feedFrame(const PlayData& frame) {
  if (feedQueue.closed()) return fail("player exited");
  // A screen that fails to start closes the queue, which gives "player exited"; a quit or a
  // failure in the loop closes sem, which gives "player exit".
  switch (feedQueue.offer(frame, sem.wait())) {
    case Handoff<PlayData>::Offer::handoffClosed:
      return fail("player exited");
    case Handoff<PlayData>::Offer::signalClosed:
      return fail("player exit");
    case Handoff<PlayData>::Offer::taken:
      break;
  }
  if (log_.enabled(log::Level::debug))
    log_.debugf("feed frame %s", debugDump(columns, frame, log_));
  return {};
}

}  // namespace korq::player
