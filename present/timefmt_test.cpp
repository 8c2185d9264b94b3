#include "present/timefmt.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace korq {
namespace {

// The layout from the C library's own conversion of each instant.
std::string reference(std::int64_t t) {
  std::tm tm{};
  std::time_t tt = static_cast<std::time_t>(t);
  localtime_r(&tt, &tm);
  long off = tm.tm_gmtoff / 60;
  const char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  const std::string offset = fmt::format("{}{:02}{:02}", sign, off / 60, off % 60);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {} {}", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset,
                     tm.tm_zone && *tm.tm_zone ? tm.tm_zone : offset);
}

class WithZone {
 public:
  explicit WithZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~WithZone() {
    if (saved_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", saved_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string saved_;
};

// Instants in a row as a result holds them (a second apart, repeated seconds, going back),
// across summer-time changes and half-hour zones, each as the C library gives it.
TEST(LocalTime, EveryInstantAsTheCLibrarySeesIt) {
  std::vector<std::int64_t> instants;
  // 2021 changes: Europe 03-28 01:00 and 10-31 01:00 UTC; America 03-14 07:00 and 11-07
  // 06:00 UTC; Lord Howe (half an hour) 04-03 15:00 and 10-02 15:30 UTC.
  for (std::int64_t change :
       {1616893200, 1635642000, 1615705200, 1636264800, 1617462000, 1633188600, 0, 946684800}) {
    for (std::int64_t t = change - 2400; t <= change + 2400; t += 1) instants.push_back(t);
    for (std::int64_t t = change + 900; t >= change - 900; t -= 7) instants.push_back(t);
    for (int i = 0; i < 5; ++i) instants.push_back(change);  // rows that share a second
  }
  std::mt19937_64 rng(3);
  for (int i = 0; i < 6000; ++i) {
    instants.push_back(static_cast<std::int64_t>(rng() % 6'000'000'000ull) - 2'000'000'000);
  }
  for (const char* zone :
       {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"}) {
    WithZone z(zone);
    LocalTimeFormatter times;
    for (std::int64_t t : instants) {
      std::string out;
      times.append(out, t);
      ASSERT_EQ(out, reference(t)) << zone << " " << t;
    }
  }
}

}  // namespace
}  // namespace korq
