#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/receiver.h"

namespace lanspotter::agent {

// How long a silent device stays known (at 0) before it is forgotten, unless --forget says.
inline constexpr int kDefaultForgetHours = 24;

// One device as the agent reports it.
struct FleetDevice {
  // The latest record the device sent (LastSeen as the registry stamped it).
  DeviceRecord record;
  // Unix time (UTC seconds) of its latest answer.
  std::int64_t lastSeen = 0;
  // Answered within the last kSilenceLimit seconds.
  bool up = false;
};

// Every device seen since start, kept after it falls silent (and leaves the registry) until it
// has been silent for the forget time. Fed by the watch loop, read by the exporters on their own
// threads: every call is atomic with respect to the others, and none calls out while locked.
class FleetState {
 public:
  explicit FleetState(std::int64_t forgetSeconds = std::int64_t{kDefaultForgetHours} * 3600);

  // The registry's records as they are at `now` (Unix seconds). A record that is new or whose
  // LastSeen moved has answered since the previous call: its answer is stamped `now`.
  // Devices silent for longer than the forget time are dropped.
  void Update(const std::vector<DeviceRecord>& snapshot, std::int64_t now);

  // The known devices in order of first appearance, `up` as of `now`; none beyond the forget
  // time, even before the next Update.
  std::vector<FleetDevice> Devices(std::int64_t now) const;

  // How many answered within the silence limit as of `now`.
  std::size_t CountUp(std::int64_t now) const;

  std::int64_t ForgetSeconds() const { return forgetSeconds_; }

 private:
  struct Entry {
    FleetDevice device;
    std::uint64_t order = 0;
  };

  bool Forgotten(const FleetDevice& device, std::int64_t now) const;

  const std::int64_t forgetSeconds_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> devices_;
  std::uint64_t nextOrder_ = 0;
};

// Unix time in whole seconds (UTC), unlike NowSeconds, which counts the local wall clock.
std::int64_t UnixSeconds();

}  // namespace lanspotter::agent
