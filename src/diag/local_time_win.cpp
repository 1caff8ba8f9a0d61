#include <ctime>

#include "diag/local_time.h"

namespace lanspotter {

std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

std::int64_t LocalClockSeconds() {
  std::tm local = LocalTimeNow();
  // _mkgmtime reads the broken-down time as UTC, as timegm does elsewhere.
  return static_cast<std::int64_t>(_mkgmtime(&local));
}

}  // namespace lanspotter
