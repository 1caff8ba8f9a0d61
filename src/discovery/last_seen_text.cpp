#include "discovery/last_seen_text.h"

#include <chrono>
#include <cstdio>

#include "discovery/receiver.h"

namespace lanspotter {

std::string LastSeenText(std::int64_t now, std::int32_t lastSeen) {
  using namespace std::chrono;
  // NowSeconds counts local time as if it were UTC, so the calendar of sys_days reads it as is.
  const sys_seconds stamp{seconds{now - AgeSeconds(now, lastSeen)}};
  const sys_days day = floor<days>(stamp);
  const year_month_day date{day};
  const hh_mm_ss time{stamp - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace lanspotter
