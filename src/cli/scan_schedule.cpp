#include "cli/scan_schedule.h"

#include <algorithm>

namespace lanspotter::cli {

ScanStep NextScanStep(std::chrono::steady_clock::time_point now,
                      std::chrono::steady_clock::time_point deadline,
                      std::chrono::steady_clock::time_point nextRound,
                      std::optional<std::chrono::steady_clock::time_point> quietAt,
                      std::chrono::steady_clock::duration busyPoll) {
  if (now >= deadline) {
    return {ScanStep::Kind::EndDeadline};
  }
  if (quietAt && now >= *quietAt) {
    return {ScanStep::Kind::EndQuiet};
  }
  if (now >= nextRound) {
    return {ScanStep::Kind::Ping};
  }
  return {ScanStep::Kind::Wait, std::min({deadline, nextRound, quietAt.value_or(now + busyPoll)})};
}

}  // namespace lanspotter::cli
