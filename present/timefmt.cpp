#include "present/timefmt.h"

#include <ctime>

#include <fmt/format.h>

namespace korq {

std::string formatLocalTime(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return fmt::format("{}", unixSeconds);
  long off = tm.tm_gmtoff / 60;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::string offset = fmt::format("{}{:02}{:02}", sign, off / 60, off % 60);
  std::string zone = tm.tm_zone && *tm.tm_zone ? tm.tm_zone : offset;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {} {}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset, zone);
}

}  // namespace korq
