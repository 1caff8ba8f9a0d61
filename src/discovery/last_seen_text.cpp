#include "discovery/last_seen_text.h"

#include <chrono>
#include <cstdio>

#include "discovery/receiver.h"

namespace lanspotter {

namespace {

// Seconds since 1970-01-01 00:00 on the calendar, with `between` between date and time and
// `after` at the end.
std::string CalendarText(std::int64_t seconds, char between, const char* after) {
  using namespace std::chrono;
  const sys_seconds stamp{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(stamp);
  const year_month_day date{day};
  const hh_mm_ss time{stamp - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02d%s",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), between, static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                after);
  return text;
}

}  // namespace

std::string LastSeenText(std::int64_t now, std::int32_t lastSeen) {
  // NowSeconds counts local time as if it were UTC, so the calendar reads it as is.
  return CalendarText(now - AgeSeconds(now, lastSeen), ' ', "");
}

std::string UtcTimeText(std::int64_t unixSeconds) {
  return CalendarText(unixSeconds, 'T', "Z");
}

}  // namespace lanspotter
