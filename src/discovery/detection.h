#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "discovery/receiver.h"

namespace lanspotter {

// Seconds between the end of one detection and the start of the next.
inline constexpr int kDetectionIntervalSeconds = 10;

// Where the detection cycle stands (DiscoveryEngine::Detect): the detections so far, and the
// passes that asked again in the current one after replies were lost. Only the thread that
// detects uses it.
struct DetectionCycle {
  using Clock = std::chrono::steady_clock;

  static bool RescanDue(std::int32_t detectCount) { return detectCount % 5 == 0; }
  // Passes after lost replies per detection at most; each one that brings a new device may be
  // followed by another.
  static constexpr int kMaxPasses = 4;
  // How long nothing may have come in before a pass is planned: the burst that overflowed the
  // buffer is over, and the replies read are merged.
  static constexpr std::chrono::milliseconds kQuietBeforePass{50};

  // What the expiry of each detection does with devices silent past kSilenceLimit; the window
  // may keep them, the scanner drops them.
  SilentDevices silent = SilentDevices::Drop;
  std::int32_t detectCount = 0;
  // The registry's clock at the detection's PINGs: a device seen since has answered them.
  std::int64_t roundSecond = 0;
  // The endpoint's loss count when the latest PINGs began (the round's or a pass's).
  std::uint64_t lostAtPass = 0;
  // Devices that had answered when the latest pass began.
  std::size_t answeredAtPass = 0;
  int passes = 0;
  // A pass brought nothing new, or the passes ran out: the losses stand for this detection.
  bool gaveUp = false;
  // A pass's addresses are still being asked one by one.
  bool sweeping = false;
  // When the latest PINGs went out (a sweep's: when it ended).
  Clock::time_point lastPings;
};

}  // namespace lanspotter
