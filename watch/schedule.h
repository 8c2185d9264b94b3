#pragma once
// When the runs of a watch start: on a fixed grid measured from the first start. A run that
// ends after the next start was due delays that start to its own end (the runs never
// overlap) and the grid goes on from there; starts missed meanwhile are not made up.
#include <chrono>

#include "player/clock.h"

namespace korq::watch {

class Schedule {
 public:
  using TimePoint = player::Clock::TimePoint;
  using Duration = player::Clock::TimePoint::duration;

  Schedule(Duration interval, TimePoint firstStart) : interval_(interval), first_(firstStart) {}

  // The start of the next run, the run before having ended at ended.
  TimePoint next(TimePoint ended) {
    const TimePoint due = first_ + interval_ * (slot_ + 1);
    if (due >= ended) {
      ++slot_;
      return due;
    }
    // Late: start now, and go on with the grid's next time after now.
    slot_ = (ended - first_) / interval_;
    return ended;
  }

 private:
  Duration interval_;
  TimePoint first_;
  long long slot_ = 0;  // the grid time the last run started at or after
};

}  // namespace korq::watch
