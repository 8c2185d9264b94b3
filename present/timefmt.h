#pragma once
#include <cstdint>
#include <string>

namespace korq {

// The printed layout of an instant in the local time zone:
// "2006-01-02 15:04:05 -0700 MST" (no fraction; the zone's abbreviation at that instant,
// or the offset again where the zone has none).
std::string formatLocalTime(std::int64_t unixSeconds);

}  // namespace korq
