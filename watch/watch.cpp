#include "watch/watch.h"

#include <time.h>

#include <algorithm>

#include "util/visible.h"
#include "watch/schedule.h"

namespace korq::watch {

bool runWatch(const WatchPlan& plan, WatchDeps& deps, WatchView& view) {
  player::Clock& clock = deps.clock;
  Schedule schedule(plan.interval, clock.now());
  bool ok = true;
  long long run = 0;
  std::vector<pollfd> polled;
  for (;;) {
    if (!view.paused()) {
      RunReport report;
      report.run = ++run;
      report.startedAt = deps.wallTime();
      const auto sent = clock.now();
      report.fetched = deps.fetch();
      report.took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - sent);
      view.showRun(report);
      ok = report.fetched.ok;
      if (plan.count > 0 && run >= plan.count) return ok;
    }

    // One wait until the next start (or the view's next redraw), woken early only by events.
    // A run that ended late still looks at the events before the next starts at once, so
    // runs slower than the interval never keep a key from being read.
    const auto next = schedule.next(clock.now());
    const std::vector<int> fds = view.eventFds();
    auto now = clock.now();
    do {
      auto until = std::max(next, now);
      if (auto tick = view.redrawAt(now); tick && *tick < until) until = *tick;
      polled.clear();
      for (int fd : fds) polled.push_back({fd, POLLIN, 0});
      if (!clock.wait(polled, until)) return ok;
      bool ready = false;
      for (const pollfd& p : polled) ready = ready || p.revents != 0;
      if (ready && !view.onEvents()) return ok;
      if (!ready && until < next) view.redraw();
      now = clock.now();
    } while (now < next);
  }
}

std::string headerLine(std::chrono::milliseconds interval, std::string_view sent,
                       const RunReport& run, bool utf8) {
  std::string query;
  for (char c : sent) query += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
  const std::string sep = utf8 ? " \u00b7 " : " - ";
  return "every " + intervalText(interval) + sep + visible(query) + sep + run.startedAt + sep +
         "run " + std::to_string(run.run) + sep + std::to_string(run.took.count()) + " ms";
}

std::string localTimeOfDay() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  char text[16];
  ::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace korq::watch
