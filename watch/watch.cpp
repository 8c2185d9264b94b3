#include "watch/watch.h"

#include <time.h>

#include "util/visible.h"
#include "watch/schedule.h"

namespace korq::watch {

bool runWatch(const WatchSpec& spec, WatchDeps& deps, WatchView& view) {
  player::Clock& clock = deps.clock;
  const auto first = clock.now();
  Schedule schedule(spec.interval, first);
  bool ok = true;
  for (long long run = 1;; ++run) {
    RunReport report;
    report.run = run;
    report.startedAt = deps.wallTime();
    const auto sent = clock.now();
    report.fetched = deps.fetch();
    report.took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - sent);
    view.showRun(report);
    ok = report.fetched.ok;
    if (spec.count > 0 && run >= spec.count) return ok;

    const auto next = schedule.next(clock.now());
    std::vector<int> fds = view.eventFds();
    std::vector<pollfd> polled;
    while (clock.now() < next) {
      polled.clear();
      for (int fd : fds) polled.push_back({fd, POLLIN, 0});
      if (!clock.wait(polled, next)) return ok;
      bool ready = false;
      for (const pollfd& p : polled) ready = ready || p.revents != 0;
      if (ready && !view.onEvents()) return ok;
    }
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
