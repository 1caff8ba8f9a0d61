#include "diag/local_time.h"

namespace lanspotter {

std::tm LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::int64_t LocalClockSeconds() {
  std::tm local = LocalTimeNow();
  return static_cast<std::int64_t>(timegm(&local));
}

}  // namespace lanspotter
