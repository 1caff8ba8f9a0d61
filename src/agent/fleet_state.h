#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

// A device's uptime text in seconds: "3d 04:05" (days, hours, minutes), "1d", "04:05:06",
// "04:05" (hours, minutes) or plain seconds; nullopt when it is none of these.
std::optional<std::int64_t> ParseUptimeSeconds(std::string_view text);

// A temperature text as a number ("48.3", "-5", "+7"), nullopt unless the whole text (blanks
// around it aside) is one finite number.
std::optional<double> ParseTemperature(std::string_view text);

}  // namespace lanspotter::agent
