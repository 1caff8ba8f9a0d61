#pragma once

#include <cstdint>
#include <functional>

#include "discovery/receiver.h"
#include "discovery/udp_endpoint.h"

namespace lanspotter {

// Seconds without a reply after which a device is dropped at the next detection.
inline constexpr std::int32_t kSilenceLimit = 21;
// Seconds between the end of one detection and the start of the next.
inline constexpr int kDetectionIntervalSeconds = 10;

// The detection cycle shared by the window and the scanner: expire silent devices, rescan the
// interfaces at the first and every fifth detection, send the PINGs.
class DetectionCycle {
 public:
  // `afterRescan` runs right after a rescan and before the PINGs of the same detection.
  void Run(UdpEndpoint& endpoint, const std::function<void()>& afterRescan = {});
  // When replies were lost since this detection's PINGs (or since its last repeat): the same
  // PINGs once more, so that a device missed once is listed anyway and not dropped at the next
  // expiry. At most kMaxRepeats per detection, each logged; not a detection itself (no expiry,
  // no rescan, DetectCount stays). True when it sent them.
  bool RepeatIfLost(UdpEndpoint& endpoint);

  // What the expiry of each detection does with devices silent past kSilenceLimit; the window
  // may keep them, the scanner drops them.
  void SetSilentDevices(SilentDevices silent) { silent_ = silent; }

  std::int32_t DetectCount() const { return detectCount_; }
  static bool RescanDue(std::int32_t detectCount) { return detectCount % 5 == 0; }

  static constexpr int kMaxRepeats = 2;

 private:
  SilentDevices silent_ = SilentDevices::Drop;
  std::int32_t detectCount_ = 0;
  std::uint64_t lostAtRound_ = 0;
  int repeats_ = 0;
};

}  // namespace lanspotter
