#include "player/player.h"

#include <fmt/format.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "lib/json/writer.h"
#include "present/view.h"
#include "util/error.h"
#include "util/recover.h"
#include "util/utf8.h"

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
               log::Logger log)
    : title(std::move(name)), screen(std::move(screen)), playSpeed_(playSpeed), log_(std::move(log)) {}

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
    nameWidth_ = static_cast<int>(longest);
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

void Player::draw() {
  // The layout stays as it was made; after a resize it is clipped to the new size.
  canvas_ = tui::Canvas(screen->width(), screen->height());
  const tui::Glyphs& glyphs = screen->glyphs();
  for (const auto& place : places_) {
    if (place.widget == 0 && sparklineGroup) tui::drawSparklineGroup(canvas_, place.rect, *sparklineGroup, glyphs);
    if (place.widget == 1 && listGroup) tui::drawList(canvas_, place.rect, *listGroup, glyphs);
  }
  screen->show(canvas_);
}

void Player::play() {
  std::string err;
  if (!screen->start(&err)) {
    log_.error(err);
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

Player::Woke Player::waitFor(bool frames,
                             std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::vector<int> fds = screen->eventFds();
  struct pollfd p[8];
  nfds_t n = 0;
  for (int fd : fds)
    if (fd >= 0 && n < 6) p[n++] = {fd, POLLIN, 0};
  const nfds_t eventCount = n;
  const nfds_t semAt = n;
  p[n++] = {sem.wait().fd(), POLLIN, 0};
  const nfds_t frameAt = n;
  if (frames) p[n++] = {feedQueue.offerFd(), POLLIN, 0};
  for (;;) {
    int timeout = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline -
                                                               std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    int r = ::poll(p, n, timeout);
    if (r < 0) {
      if (errno == EINTR) continue;
      throw Error(std::string("poll: ") + std::strerror(errno));
    }
    if (r == 0) {
      if (!deadline || std::chrono::steady_clock::now() >= *deadline) return Woke::timeout;
      continue;
    }
    // Several ready at once: the signal first, then keys, then a frame.
    if (p[semAt].revents || sem.closed()) return Woke::closed;
    for (nfds_t i = 0; i < eventCount; ++i) {
      // The terminal went away: nothing more will come from it.
      if (p[i].revents & (POLLHUP | POLLERR | POLLNVAL)) return Woke::hangup;
      if (p[i].revents) return Woke::events;
    }
    if (frames && p[frameAt].revents) return Woke::frame;
  }
}

bool Player::quitIn(const std::vector<std::string>& events, bool* resized) const {
  bool quit = false;
  for (const std::string& e : events) {
    if (e == "q" || e == tui::kCtrlC || e == tui::kTerminate) quit = true;
    if (e == tui::kResize) *resized = true;
  }
  return quit;
}

void Player::loop() {
  for (;;) {
    switch (waitFor(true, std::nullopt)) {
      case Woke::closed:
        log_.debugf("player %s exit", title);
        return;
      case Woke::events: {
        events_.clear();
        screen->readEvents(events_);
        bool resized = false;
        if (quitIn(events_, &resized)) return;
        if (resized) draw();
        break;
      }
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
      std::string row;
      const std::size_t runes = utf8::countStarts(name);
      if (runes < static_cast<std::size_t>(nameWidth_))
        row.append(static_cast<std::size_t>(nameWidth_) - runes, ' ');
      row += name;
      row += ": ";
      row += std::get<std::string_view>(*values_[i]);
      rows.push_back(std::move(row));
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
    draw();
  }

  const auto deadline = std::chrono::steady_clock::now() + sleep;
  switch (waitFor(false, deadline)) {
    case Woke::timeout:
      draw();
      prevts = frame.ts;
      break;
    case Woke::closed:
      log_.debugf("player %s exit", title);
      break;
    case Woke::events: {
      events_.clear();
      screen->readEvents(events_);
      bool resized = false;
      if (quitIn(events_, &resized)) {
        log_.debugf("player %s exit during playing", title);
        sem.close();
      } else if (resized) {
        draw();  // the wait ends; the screen is redrawn at its new size
      }
      break;
    }
    case Woke::hangup:
      sem.close();
      break;
    case Woke::frame:
      break;
  }
}

std::optional<std::string> Player::feedFrame(const PlayData& frame) {
  if (feedQueue.closed()) return "player exited";
  switch (feedQueue.offer(frame, sem.wait())) {
    case Handoff<PlayData>::Offer::handoffClosed:
      return "player exited";
    case Handoff<PlayData>::Offer::signalClosed:
      return "player exit";
    case Handoff<PlayData>::Offer::taken:
      break;
  }
  if (log_.enabled(log::Level::debug))
    log_.debugf("feed frame %s", debugDump(columns, frame, log_));
  return std::nullopt;
}

}  // namespace korq::player
