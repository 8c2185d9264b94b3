/*
 * Turns Unix seconds into local date-time text, reusing earlier work when instants lie close
 * together. append() tries the text of the last second, then the zone offset of the last hour,
 * then the date of the last local day, and refreshes what no longer fits. columns() falls back on
 * append() when its hour is not cached, so even a width query can replace the cached state. A
 * formatter that holds an hour does not notice a later change of TZ.
 */
#include "present/timefmt.h"

#include <fmt/format.h>

#include <cstring>
#include <ctime>
#include <iterator>

#include "util/unicode.h"

namespace korq {
namespace {

bool localFields(std::int64_t unixSeconds, std::tm& tm) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  return localtime_r(&t, &tm) != nullptr;
}

// The offset is cut to whole minutes, and its sign is taken before it is made positive: -12600
// seconds become -210 minutes, then "-0330".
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
  // Counting from 0000-03-01 puts the leap day at the end of the year, so one formula covers the
  // month lengths. Day 0 gives era 4, yoe 369, doy 306 and mp 10, which is January 1; the last
  // step then moves the year from 1969 to 1970.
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

// C++ division truncates toward zero: -1 / 3600 is 0, yet the second before the epoch belongs to
// the hour starting at -3600, so the quotient must drop to -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// dayCached_ has to hold too: a year outside 0 to 9999 clears it, as such a date may not fit the
// 11 bytes of date_.
std::size_t LocalTimeFormatter::columns(std::int64_t unixSeconds) {
  // Within a cached hour every instant has the same layout: a date, a time and the zone.
  if (cached_ && dayCached_ && floorDiv(unixSeconds, 3600) * 3600 == hourStart_) {
    return sizeof date_ + 8 + suffixColumns_;
  }
  std::string text;
  append(text, unixSeconds);
  return unicode::textWidth(text);
}

std::size_t LocalTimeFormatter::appendColumns(std::string& out, std::int64_t unixSeconds) {
  const std::size_t from = out.size();
  append(out, unixSeconds);
  // This holds only when the text came through text_; the other paths may write another length, so
  // their output is measured.
  if (secondCached_ && second_ == unixSeconds) return sizeof date_ + 8 + suffixColumns_;
  return unicode::textWidth(std::string_view(out).substr(from));
}

void LocalTimeFormatter::append(std::string& out, std::int64_t unixSeconds) {
  if (secondCached_ && unixSeconds == second_) {
    out += text_;
    return;
  }
  const std::int64_t hour = floorDiv(unixSeconds, 3600) * 3600;
  if (!cached_ || hour != hourStart_) {
    secondCached_ = false;
    // Where the first and last second of the hour agree on offset, summer time and suffix, one
    // lookup serves all 3600 instants.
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
    if (!cached_ || offset_ != first.tm_gmtoff) dayCached_ = false;
    cached_ = true;
    hourStart_ = hour;
    offset_ = first.tm_gmtoff;
    suffix_ = zoneSuffix(first);
    suffixColumns_ = unicode::textWidth(suffix_);
  }
  // Floor division keeps secs within 0 to 86399 before the epoch as well: in UTC, -1 gives day -1
  // and second 86399, shown as 23:59:59.
  const std::int64_t local = unixSeconds + offset_;
  const std::int64_t days = floorDiv(local, 86400);
  const std::int64_t secs = local - days * 86400;
  if (!dayCached_ || days != day_) {
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    if (y < 0 || y > 9999) {
      dayCached_ = secondCached_ = false;
      fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02} {:02}:{:02}:{:02}", y, m, d,
                     secs / 3600, secs / 60 % 60, secs % 60);
      out += suffix_;
      return;
    }
    auto yy = static_cast<unsigned>(y);
    date_[0] = static_cast<char>('0' + yy / 1000);
    date_[1] = static_cast<char>('0' + yy / 100 % 10);
    date_[2] = static_cast<char>('0' + yy / 10 % 10);
    date_[3] = static_cast<char>('0' + yy % 10);
    date_[4] = '-';
    std::memcpy(date_ + 5, kTwoDigits + 2 * m, 2);
    date_[7] = '-';
    std::memcpy(date_ + 8, kTwoDigits + 2 * d, 2);
    date_[10] = ' ';
    dayCached_ = true;
    day_ = days;
  }
  const auto s = static_cast<unsigned>(secs);
  char clock[8];
  std::memcpy(clock, kTwoDigits + 2 * (s / 3600), 2);
  clock[2] = ':';
  std::memcpy(clock + 3, kTwoDigits + 2 * (s / 60 % 60), 2);
  clock[5] = ':';
  std::memcpy(clock + 6, kTwoDigits + 2 * (s % 60), 2);
  // Neither buffer ends in a null character, so both lengths are passed.
  text_.assign(date_, sizeof date_);
  text_.append(clock, sizeof clock);
  text_ += suffix_;
  secondCached_ = true;
  second_ = unixSeconds;
  out += text_;
}

}  // namespace korq
