#pragma once
#include <cstdint>
#include <string>

namespace korq {

// The printed layout of instants in the local time zone, appended to a text:
// "2006-01-02 15:04:05 -0700 MST" (no fraction; the zone's abbreviation at that instant, or
// the offset again where the zone has none). Made for many instants in a row: the zone
// lookup is done once per hour of time stamps, the rest is arithmetic.
class LocalTimeFormatter {
 public:
  void append(std::string& out, std::int64_t unixSeconds);

 private:
  bool cached_ = false;
  std::int64_t hourStart_ = 0;
  long offset_ = 0;     // seconds east of UTC, valid for the whole cached hour
  std::string suffix_;  // " +0800 CST"
};

}  // namespace korq
