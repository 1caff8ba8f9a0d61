#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "discovery/device_feed.h"
#include "fleet/fleet_event.h"

namespace lanspotter {

// Seconds without an answer after which a device counts as silent: the registry's expiry time,
// so that a device on Wi-Fi that misses one round does not flap.
inline constexpr std::int64_t kDefaultDownAfterSeconds = 21;

// The most devices a tracker remembers after the registry dropped them for their silence.
inline constexpr std::size_t kMaxRememberedDevices = 4096;

// The fields whose change is an event; uptime and temperature move with every reply.
inline constexpr FieldSet kTrackedFields{DeviceField::DeviceType, DeviceField::Hostname,
                                         DeviceField::SoftwareVersion, DeviceField::MACAddress};

// What a tracker subscribes to: the tracked fields, every answer and the silent mark.
inline constexpr FieldSet kTrackerInterest =
    kTrackedFields | FieldSet::LastSeen() | FieldSet::Silent();

// The name of a tracked field in every output: "device_type", "hostname", "software_version",
// "mac".
std::string_view TrackedFieldName(DeviceField field);

// The MAC address that names a device wherever it answers from: its parsed MAC, unless that is
// all zeros or all ones (which many devices share); "00:11:22:aa:bb:cc", empty when none.
std::string DeviceMac(const DeviceRecord& device);

// Turns the registry's change batches into what happened to each device:
// - appeared: an address not known before answers;
// - silent: a device has not answered for more than the grace (downAfterSeconds);
// - back: a silent device answers again, with how long it was silent;
// - changed: type, host name, software version or MAC address differ, old and new texts;
// - forgotten: the registry removed the record;
//   where the registry drops silent devices (the window without "keep silent devices"), a
//   tracker that remembers (rememberSeconds) keeps a device the registry expired for silence
//   until it has been silent that long: an answer meanwhile is back, a new address of its MAC
//   moved. The longest silent are forgotten first beyond kMaxRememberedDevices;
// - moved: a device with a MAC address (DeviceMac) answers from a new address while its old
//   address is silent. A new address whose MAC another, answering, address has is held back for
//   the grace: if the old address falls silent in that time the device moved, otherwise the two
//   are two devices and the new one appeared (with the time of its first answer).
// Feed it every batch of a subscription with kTrackerInterest, and also empty ones, so that
// silences come out in time. Not synchronised: one thread feeds it.
class FleetEventTracker {
 public:
  // `rememberSeconds` 0: an expiry forgets the device (where the registry keeps silent devices
  // itself, until they are to be forgotten).
  explicit FleetEventTracker(std::int64_t downAfterSeconds = kDefaultDownAfterSeconds,
                             std::int64_t rememberSeconds = 0);

  // The events of `batch`, taken at `nowUtc` (Unix seconds), then those that are due by then.
  std::vector<FleetEvent> Apply(const DeviceChangeBatch& batch, std::int64_t nowUtc);

  // Whether what `address` is waits for the grace: a new address held back, or an answering
  // address whose MAC a held one has (its device may be moving away from it).
  bool Undecided(const std::string& address) const;

  std::int64_t DownAfterSeconds() const { return downAfter_; }
  // How many addresses the tracker follows, remembered ones included.
  std::size_t Count() const { return devices_.size(); }
  // How many of them the registry dropped for their silence.
  std::size_t RememberedCount() const { return remembered_.size(); }

 private:
  struct Device {
    DeviceRecord record;
    std::string mac;
    // Unix time of the latest answer, and of the first (for a held device).
    std::int64_t lastAnswer = 0;
    std::int64_t firstAnswer = 0;
    bool silent = false;
    // Not yet told: its MAC answers from another address as well.
    bool held = false;
    // The registry dropped it for its silence; the tracker remembers it.
    bool dropped = false;
  };

  void Added(const DeviceRecord& record, std::int64_t now, std::vector<FleetEvent>& out);
  void Changed(const DeviceRecord& record, std::int64_t now, std::vector<FleetEvent>& out);
  void Removed(const DeviceRecord& record, RemovalCause cause, std::int64_t now,
               std::vector<FleetEvent>& out);
  void Reset(const std::vector<DeviceRecord>& snapshot, std::int64_t now,
             std::vector<FleetEvent>& out);
  void Due(std::int64_t now, std::vector<FleetEvent>& out);
  // The device at `address` has been silent past the grace: silent, or the end of a move.
  void FallSilent(const std::string& address, std::int64_t now, std::vector<FleetEvent>& out);

  // Keeps a device the registry expired, silent, until it has been silent for rememberSeconds.
  void Remember(Device& device, std::int64_t now, std::vector<FleetEvent>& out);
  void Forget(const std::string& address, std::int64_t now, std::vector<FleetEvent>& out);

  void Index(const std::string& address, const std::string& mac);
  void Unindex(const std::string& address, const std::string& mac);
  void Erase(const std::string& address);
  // Another address with the same MAC, silent (or answering) as asked; nullptr when none.
  const std::string* SameMac(const std::string& address, const std::string& mac, bool silent) const;

  static FleetEvent Event(FleetEventKind kind, const Device& device, std::int64_t time);

  std::int64_t downAfter_;
  std::int64_t remember_;
  std::unordered_map<std::string, Device> devices_;
  // The addresses of each MAC.
  std::unordered_multimap<std::string, std::string> byMac_;
  // Addresses a device moved away from, which the registry may still keep silent: their removal
  // is no event, and an answer from them is a device of its own. Each with its latest answer.
  std::unordered_map<std::string, std::int64_t> movedAway_;
  // The dropped devices, longest silent first: (latest answer, address).
  std::set<std::pair<std::int64_t, std::string>> remembered_;
};

}  // namespace lanspotter
