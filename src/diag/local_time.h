#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>

namespace lanspotter {

// The local wall-clock time now, broken down.
std::tm LocalTimeNow();

// The local wall clock in whole seconds since 1970-01-01 00:00 of that same clock: local time
// counted as if it were UTC, so it is not Unix time wherever the zone is not UTC.
std::int64_t LocalClockSeconds();

// Unix time in whole seconds (UTC, whatever the zone): the time that leaves the program.
inline std::int64_t UtcClockSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace lanspotter
