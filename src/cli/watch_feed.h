#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "discovery/device_changes.h"
#include "discovery/receiver.h"
#include "fleet/fleet_events.h"

namespace lanspotter::cli {

// What a watch prints of a registry: its changes (WatchedDevices), with a device that moved
// told as one change of its new address, "moved from" the old one, instead of the new
// address's "+" and the old one's "-". Whether a device moved is the fleet's events' call
// (FleetEventTracker): a new address whose MAC another answering address has waits for it, up
// to the grace, and so does that other address's "-". Everything else passes as it comes.
class WatchFeed {
 public:
  // `registry` must outlive the feed; it subscribes to it at once.
  WatchFeed(DeviceRegistry& registry, std::int64_t downAfterSeconds);
  ~WatchFeed();
  WatchFeed(const WatchFeed&) = delete;
  WatchFeed& operator=(const WatchFeed&) = delete;

  // The changes to print now; `nowUtc` on the registry's UTC clock. Call it also when nothing
  // came, so that waiting changes come out in time.
  std::vector<DeviceChange> Step(std::int64_t nowUtc);

 private:
  // The changes of `events`' moves and of addresses whose wait is over, appended to `out`.
  void Resolve(const std::vector<FleetEvent>& events, std::vector<DeviceChange>& out);
  void Park(DeviceChange change);

  DeviceRegistry& registry_;
  SubscriberId watchFeed_;
  SubscriberId trackerFeed_;
  WatchedDevices watched_;
  FleetEventTracker tracker_;
  // The changes of each address that waits for the tracker's call, oldest first.
  std::map<std::string, std::vector<DeviceChange>> parked_;
  // Addresses a device moved away from before the watch said "-" of them: that line is not
  // printed, nor their changes, until a device answers there again.
  std::unordered_set<std::string> away_;
};

}  // namespace lanspotter::cli
