#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "agent/fleet_state.h"
#include "discovery/device_feed.h"

namespace lanspotter::agent {

// What the live page and its API call a device: "up" answers, "silent" does not, "flapping"
// keeps falling silent and coming back.
enum class DeviceState { Up, Silent, Flapping };

std::string_view StateName(DeviceState state);

// A device is flapping while it came back from silence (the registry had marked it silent and
// it answered again) at least kFlapReturns times within the last kFlapWindow seconds, whether it
// answers at the moment or not. Not synchronised.
class FlapWatch {
 public:
  static constexpr std::size_t kFlapReturns = 3;
  static constexpr std::int64_t kFlapWindow = 600;

  // Notes the returns among `batch`'s changes at `now` (Unix seconds).
  void Note(const DeviceChangeBatch& batch, std::int64_t now);
  bool Flapping(const std::string& address, std::int64_t now) const;
  // Up or silent as `device.up` says, unless flapping.
  DeviceState StateOf(const FleetDevice& device, std::int64_t now) const;

 private:
  // Of each device, the times of its latest returns, at most kFlapReturns.
  std::unordered_map<std::string, std::deque<std::int64_t>> returns_;
};

}  // namespace lanspotter::agent
