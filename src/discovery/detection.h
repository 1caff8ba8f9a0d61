#pragma once

#include <cstdint>

#include "discovery/receiver.h"

namespace lanspotter {

// Seconds between the end of one detection and the start of the next.
inline constexpr int kDetectionIntervalSeconds = 10;

// Where the detection cycle stands (DiscoveryEngine::Detect): the detections so far, and the
// PING rounds repeated in the current one after replies were lost. Only the thread that detects
// uses it.
struct DetectionCycle {
  static bool RescanDue(std::int32_t detectCount) { return detectCount % 5 == 0; }
  static constexpr int kMaxRepeats = 2;

  // What the expiry of each detection does with devices silent past kSilenceLimit; the window
  // may keep them, the scanner drops them.
  SilentDevices silent = SilentDevices::Drop;
  std::int32_t detectCount = 0;
  // The endpoint's loss count at the last PINGs.
  std::uint64_t lostAtRound = 0;
  int repeats = 0;
};

}  // namespace lanspotter
