#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/device_feed.h"
#include "discovery/receiver.h"

namespace lanspotter::agent {

// How long a silent device stays known (at 0) before it is forgotten, unless --forget says.
inline constexpr int kDefaultForgetHours = 24;

// One device as the agent reports it.
struct FleetDevice {
  // The record as the registry holds it.
  DeviceRecord record;
  // Unix time (UTC seconds) of its latest answer.
  std::int64_t lastSeen = 0;
  // Answered within the last downAfter seconds (FleetView).
  bool up = false;
};

// The agent's view of the fleet: the registry itself, read at the time of a scrape, and its
// change feed for what changed. Silent devices stay in the registry, marked, for as long as the
// agent asked it to keep them (SilentDevices::KeepFor the --forget time), within the registry's
// bounds. The view adds what the registry does not keep: the Unix time of each answer (the
// registry counts local wall-clock seconds), stamped as the feed brings it.
//
// Update runs on the watch loop; Devices on any thread (the exporters'). Both are atomic with
// respect to each other, and none calls out while locked.
class FleetView {
 public:
  // Subscribes to `registry`, which must outlive the view. A device is up while its latest
  // answer is at most `downAfter` seconds old (--down-after): one that misses a round or two
  // stays up, though the registry marks it silent after kSilenceLimit.
  explicit FleetView(DeviceRegistry& registry, std::int64_t downAfter = kSilenceLimit);
  ~FleetView();
  FleetView(const FleetView&) = delete;
  FleetView& operator=(const FleetView&) = delete;

  // Takes the registry's changes since the last call; an answer among them is stamped `now`
  // (Unix seconds). Gives the batch for those who publish changes.
  DeviceChangeBatch Update(std::int64_t now);

  // The registry's devices in its order, with their Unix stamps and `up` as of `now`.
  std::vector<FleetDevice> Devices(std::int64_t now) const;

 private:
  DeviceRegistry& registry_;
  const std::int64_t downAfter_;
  const SubscriberId feed_;
  mutable std::mutex mutex_;
  struct Answer {
    // The registry's stamp of the answer, and its Unix time.
    std::int32_t lastSeen = 0;
    std::int64_t unix = 0;
  };
  // Each device's latest answer that the feed brought.
  std::unordered_map<std::string, Answer> answered_;
};

// Unix time in whole seconds (UTC), unlike NowSeconds, which counts the local wall clock.
std::int64_t UnixSeconds();

}  // namespace lanspotter::agent
