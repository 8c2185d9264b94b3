#include "present/timefmt.h"

#include <fmt/format.h>

#include <ctime>

namespace korq {
namespace {

bool localFields(std::int64_t unixSeconds, std::tm& tm) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  return localtime_r(&t, &tm) != nullptr;
}

std::string zoneSuffix(const std::tm& tm) {
  long off = tm.tm_gmtoff / 60;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  std::string offset = fmt::format("{}{:02}{:02}", sign, off / 60, off % 60);
  std::string zone = tm.tm_zone && *tm.tm_zone ? tm.tm_zone : offset;
  return " " + offset + " " + zone;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

void LocalTimeFormatter::append(std::string& out, std::int64_t unixSeconds) {
  const std::int64_t hour = floorDiv(unixSeconds, 3600) * 3600;
  if (!cached_ || hour != hourStart_) {
    std::tm first{}, last{};
    if (!localFields(hour, first) || !localFields(hour + 3599, last)) {
      cached_ = false;
      out += fmt::format("{}", unixSeconds);
      return;
    }
    if (first.tm_gmtoff != last.tm_gmtoff || first.tm_isdst != last.tm_isdst ||
        zoneSuffix(first) != zoneSuffix(last)) {
      // A zone change inside this hour: look this instant up on its own.
      cached_ = false;
      std::tm tm{};
      if (!localFields(unixSeconds, tm)) {
        out += fmt::format("{}", unixSeconds);
        return;
      }
      fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}",
                     tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     zoneSuffix(tm));
      return;
    }
    cached_ = true;
    hourStart_ = hour;
    offset_ = first.tm_gmtoff;
    suffix_ = zoneSuffix(first);
  }
  const std::int64_t local = unixSeconds + offset_;
  const std::int64_t days = floorDiv(local, 86400);
  const std::int64_t secs = local - days * 86400;
  std::int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[32];
  auto two = [](char* p, unsigned v) {
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
  };
  if (y >= 0 && y <= 9999) {
    auto yy = static_cast<unsigned>(y);
    buf[0] = static_cast<char>('0' + yy / 1000);
    buf[1] = static_cast<char>('0' + yy / 100 % 10);
    buf[2] = static_cast<char>('0' + yy / 10 % 10);
    buf[3] = static_cast<char>('0' + yy % 10);
    buf[4] = '-';
    two(buf + 5, m);
    buf[7] = '-';
    two(buf + 8, d);
    buf[10] = ' ';
    two(buf + 11, static_cast<unsigned>(secs / 3600));
    buf[13] = ':';
    two(buf + 14, static_cast<unsigned>(secs / 60 % 60));
    buf[16] = ':';
    two(buf + 17, static_cast<unsigned>(secs % 60));
    out.append(buf, 19);
  } else {
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}", y, m, d,
                   secs / 3600, secs / 60 % 60, secs % 60);
  }
  out += suffix_;
}

}  // namespace korq
