#include "player/player.h"

#include <fmt/format.h>

#include <algorithm>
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
  out.assign(columns.names.size(), std::nullopt);
  std::size_t k = 0;
  for (json::Cell cell : frame.row.elements()) {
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
  if (!tooLong) sleep = std::chrono::milliseconds(static_cast<std::int64_t>(w));
  if (prevts == 0 || (!tooLong && sleep.count() == 0)) sleep = kDefaultWait;
  if (tooLong && prevts != 0) sleep = kLongWait;
  return sleep;
}

std::string durationText(std::chrono::milliseconds d) {
  const long long ms = d.count();
  if (ms < 1000) return fmt::format("{}ms", ms);
  std::string s = fmt::format("{}.{:03}", ms / 1000, ms % 1000);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s + "s";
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

void Player::addSparkline(const std::string& name) {
  auto line = std::make_unique<tui::Sparkline>();
  line->title = name;
  line->titleStyle = {tui::kWhite};
  line->lineStyle = {sparklineColors[sparklines.size() % std::size(sparklineColors)]};
  sparklines.emplace(name, std::move(line));
}

void Player::addListColumn(const std::string& name) { lists.insert(name); }

void Player::setupScreen() {
  width = screen->width();
  height = screen->height();
  grid.setRect({0, 0, width, height});
  screenRatio = 1.0;
  if (!lists.empty() && !sparklines.empty()) screenRatio = 0.5;
  maxElem = std::max(0, static_cast<int>(static_cast<double>(width) * screenRatio));
  log_.debugf("width:height: %d:%d, max elem: %d", width, height, maxElem);
}

void Player::setupGrid() {
  std::optional<tui::Grid::Item> group, list;
  if (!sparklines.empty()) {
    sparklineGroup.emplace();
    sparklineGroup->borderStyle = {tui::kWhite};
    sparklineGroup->titleStyle = {tui::kWhite};
    for (auto& [name, line] : sparklines) sparklineGroup->lines.push_back(line.get());  // by name
    group = tui::Grid::column(screenRatio, 0);
  }
  if (!lists.empty()) {
    std::size_t longest = 0;
    for (const std::string& n : lists) longest = std::max(longest, n.size());
    listfmt = fmt::format("%{}s: %s", longest);
    listGroup.emplace();
    listGroup->title = fmt::format("{} info", title);
    listGroup->borderStyle = {tui::kWhite};
    listGroup->titleStyle = {tui::kWhite};
    listGroup->textStyle = {tui::kRed};
    listGroup->selectedStyle = {tui::kWhite};
    listGroup->selected = 0;
    listGroup->wrap = true;
    list = tui::Grid::row(screenRatio, 1);
  }
  if (group && list)
    grid.set({tui::Grid::row(1.0, {*group, *list})});
  else if (group)
    grid.set({*group});
  else if (list)
    grid.set({*list});
  places_ = grid.layout();
}

void Player::compose(tui::Canvas& canvas) const {
  const tui::Glyphs& glyphs = screen->glyphs();
  for (const auto& place : places_) {
    if (place.widget == 0 && sparklineGroup)
      tui::drawSparklineGroup(canvas, place.rect, *sparklineGroup, glyphs);
    if (place.widget == 1 && listGroup) tui::drawList(canvas, place.rect, *listGroup, glyphs);
  }
}

void Player::draw() {
  // The layout stays as it was made; after a resize it is clipped to the new size.
  canvas_ = tui::Canvas(screen->width(), screen->height());
  compose(canvas_);
  screen->show(canvas_);
}

void Player::play() {
  if (Status started = screen->start(); !started) {
    log_.error(started.error());
    feedQueue.close();
    return;
  }
  struct Stop {
    Player& p;
    ~Stop() { p.screen->stop(); }
  } stop{*this};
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

void Player::eventLoop(const std::string_view* trace, const std::exception*) {
  if (trace) {
    log_.errorf("player %s exit. panic stack: %s", title, *trace);
    return;
  }
  recover([this] { loop(); },
          [this](std::string_view t, const std::exception& e) { eventLoop(&t, &e); });
}

Player::Woke Player::waitFor(bool frames, std::optional<Clock::TimePoint> deadline) {
  fds_.clear();
  for (int fd : screen->eventFds())
    if (fd >= 0) fds_.push_back({fd, POLLIN, 0});
  const std::size_t eventCount = fds_.size();
  const std::size_t semAt = fds_.size();
  fds_.push_back({sem.wait().fd(), POLLIN, 0});
  const std::size_t frameAt = fds_.size();
  if (frames) fds_.push_back({feedQueue.offerFd(), POLLIN, 0});
  for (;;) {
    // A failing wait ends the playback like any failure in the loop: logged with its trace.
    if (Status waited = clock_->wait(fds_, deadline); !waited) throw Error(waited.error());
    if (std::none_of(fds_.begin(), fds_.end(), [](const pollfd& p) { return p.revents; })) {
      if (deadline) return Woke::timeout;
      continue;
    }
    // Several ready at once: the signal first, then keys, then a frame.
    if (fds_[semAt].revents || sem.closed()) return Woke::closed;
    for (std::size_t i = 0; i < eventCount; ++i) {
      // The terminal went away: nothing more will come from it.
      if (fds_[i].revents & (POLLHUP | POLLERR | POLLNVAL)) return Woke::hangup;
      if (fds_[i].revents) return Woke::events;
    }
    if (frames && fds_[frameAt].revents) return Woke::frame;
  }
}

Player::Keys Player::takeEvents() {
  events_.clear();
  screen->readEvents(events_);
  bool quit = false, resized = false;
  for (const std::string& e : events_) {
    if (e == "q" || e == tui::kCtrlC || e == tui::kTerminate) quit = true;
    if (e == tui::kResize) resized = true;
  }
  if (quit) return Keys::quit;
  if (resized) draw();
  return Keys::none;
}

void Player::loop() {
  for (;;) {
    switch (waitFor(true, std::nullopt)) {
      case Woke::closed:
        log_.debugf("player %s exit", title);
        return;
      case Woke::events:
        if (takeEvents() == Keys::quit) return;
        break;
      case Woke::frame:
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
  apply(frame);
  if (sparklineGroup) draw();
  waitOut(frame);
}

void Player::apply(const PlayData& frame) {
  frameValues(columns, frame, log_, values_);
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (!values_[i]) continue;
    const std::string& name = columns.names[i];
    if (const double* d = std::get_if<double>(&*values_[i])) {
      auto it = sparklines.find(name);
      if (it == sparklines.end()) continue;
      tui::Sparkline& line = *it->second;
      line.values.push_back(*d);
      line.title = fmt::format("{} - {:.3f}", name, *d);
      while (static_cast<int>(line.values.size()) > maxElem) line.values.pop_front();
    } else {
      // The field width counts characters, as the list shows them.
      const log::Arg args[] = {log::makeArg(name),
                               log::makeArg(std::get<std::string_view>(*values_[i]))};
      log::appendPrintf(rows.emplace_back(), listfmt, args, std::size(args));
    }
  }
  std::sort(rows.begin(), rows.end());
  if (listGroup) listGroup->rows = std::move(rows);

  sleep = frameWait(frame.ts, prevts, playSpeed_);
  ++curFrames;
  if (sparklineGroup) {
    std::string when;
    times_.append(when, frame.ts / 1000);
    sparklineGroup->title = fmt::format("{} fields - {:.2f}X(S: {}) ({}) {}/{}", title, playSpeed_,
                                        durationText(sleep), when, curFrames, totalFrames);
  }
}

void Player::waitOut(const PlayData& frame) {
  switch (waitFor(false, clock_->now() + sleep)) {
    case Woke::timeout:
      draw();
      prevts = frame.ts;
      break;
    case Woke::closed:
      log_.debugf("player %s exit", title);
      break;
    case Woke::events:
      // Any event ends the wait; the next frame follows at once.
      if (takeEvents() == Keys::quit) {
        log_.debugf("player %s exit during playing", title);
        sem.close();
      }
      break;
    case Woke::hangup:
      sem.close();
      break;
    case Woke::frame:
      break;
  }
}

Status Player::feedFrame(const PlayData& frame) {
  if (feedQueue.closed()) return fail("player exited");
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
