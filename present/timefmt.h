#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace korq {

// The printed layout of instants in the local time zone, appended to a text:
// "2006-01-02 15:04:05 -0700 MST" (no fraction; the zone's abbreviation at that instant, or
// the offset again where the zone has none). Made for many instants in a row: the zone
// lookup is done once per hour of time stamps, the date once per local day, and the whole
// text of the last second is kept for the rows that share it.
class LocalTimeFormatter {
 public:
  void append(std::string& out, std::int64_t unixSeconds);
  // The terminal columns of what append() writes for unixSeconds; without writing it when an
  // instant of the same hour was written last.
  std::size_t columns(std::int64_t unixSeconds);
  // Appends as append() does; the terminal columns of what it appended.
  std::size_t appendColumns(std::string& out, std::int64_t unixSeconds);

 private:
  bool cached_ = false;
  std::int64_t hourStart_ = 0;
  long offset_ = 0;     // seconds east of UTC, valid for the whole cached hour
  std::string suffix_;  // " +0800 CST"
  std::size_t suffixColumns_ = 0;
  // The date of one local day, "2006-01-02 " (days since 1970-01-01, local time).
  bool dayCached_ = false;
  std::int64_t day_ = 0;
  char date_[11] = {};
  // The whole text of the last second written through the cache.
  bool secondCached_ = false;
  std::int64_t second_ = 0;
  std::string text_;
};

}  // namespace korq
