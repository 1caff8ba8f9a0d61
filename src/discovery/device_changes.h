#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/device_feed.h"
#include "discovery/device_record.h"

namespace lanspotter {

struct DeviceChange {
  DeviceChangeKind Kind;
  DeviceRecord Device;  // as it is now; a removed device as it was last seen
  // Set when the device changes too often to be reported each time: how many changes it had
  // in the last minute.
  std::size_t Flapping = 0;
  // Set on a change that stands for a move (Kind is Changed): the address the device answered
  // from before.
  std::string MovedFrom = {};

  bool operator==(const DeviceChange&) const = default;
};

// What turns the registry state `before` into `after`, records matched by IPAddress: first the
// removed devices in the order of `before`, then the added and changed ones in the order of
// `after`. A device counts as changed when its type, host name, software version or MAC address
// differ; uptime and temperature move with every reply and would report each device anew.
std::vector<DeviceChange> DiffDevices(const std::vector<DeviceRecord>& before,
                                      const std::vector<DeviceRecord>& after);

// The fields whose change a watch reports; uptime and temperature move with every reply.
inline constexpr FieldSet kWatchedFields{DeviceField::DeviceType, DeviceField::Hostname,
                                         DeviceField::SoftwareVersion, DeviceField::MACAddress};

// What a watch reports of the registry's change feed, subscribed with kWatchedFields and the
// silent mark. It knows the devices reported so far, so that after a reset batch it reports what
// differs from them. A device that the registry keeps silent is removed for a watch, and added
// again when it answers.
class WatchedDevices {
 public:
  std::vector<DeviceChange> Apply(DeviceChangeBatch batch);
  // The devices as the batches so far tell them, in no particular order.
  const std::vector<DeviceRecord>& Known() const { return known_; }
  // The device at `address` as reported, or nullptr when the watch does not show it.
  const DeviceRecord* Find(const std::string& address) const;

 private:
  std::vector<DeviceRecord> known_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Keeps a stream of changes bounded: a device that changes more than kMaxPerMinute times in a
// minute is flapping. That change is reported marked as flapping, and from then on at most
// one change a minute (its latest, marked too) until it has calmed down.
class FlapLimiter {
 public:
  static constexpr std::size_t kMaxPerMinute = 3;
  static constexpr std::int64_t kMinute = 60;

  // The changes of `changes` to report now, then the held ones that are due, each once;
  // `now` in seconds. Call it also without changes, so that held ones come out in time.
  std::vector<DeviceChange> Pass(std::vector<DeviceChange> changes, std::int64_t now);

 private:
  struct Device {
    std::deque<std::int64_t> times;  // of its changes in the last minute
    bool flapping = false;
    std::int64_t lastReport = 0;
    std::optional<DeviceChange> held;
  };
  std::unordered_map<std::string, Device> devices_;
};

}  // namespace lanspotter
