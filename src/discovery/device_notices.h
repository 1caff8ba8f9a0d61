#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "discovery/device_feed.h"
#include "discovery/receiver.h"

namespace lanspotter {

// Which devices appeared and which fell silent in a batch of the registry's change feed.
struct DeviceArrivals {
  std::vector<DeviceRecord> Appeared;
  std::vector<DeviceRecord> FellSilent;
};

// Follows the registry's change feed, subscribed with kArrivalFields. A device falls silent when
// it is removed or marked silent, and appears when it is added or answers again after that. It
// knows the devices of the batches so far, so that a reset batch tells only what differs.
class ArrivalWatch {
 public:
  DeviceArrivals Apply(DeviceChangeBatch batch);

 private:
  // Per address: the device as last told, without the texts a notice does not show.
  std::map<std::string, DeviceRecord> known_;
};

// The changes an ArrivalWatch needs beyond additions and removals.
inline constexpr FieldSet kArrivalFields = FieldSet::Silent();

// Folds device changes into desktop notices, at most one per kGapMs: changes that come sooner
// wait and are told together with what follows, as "12 devices appeared". A single device is
// told by its type, name and address. Times are in milliseconds of any steady clock.
class NoticeThrottle {
 public:
  static constexpr std::int64_t kGapMs = 10000;

  void Add(const DeviceArrivals& arrivals);
  // The notice to show at `now`, if changes wait and the last notice is old enough.
  std::optional<std::string> Take(std::int64_t now);
  // When the waiting changes may be told; nothing when none wait.
  std::optional<std::int64_t> DueAt() const;

 private:
  std::vector<DeviceRecord> appeared_;
  std::vector<DeviceRecord> fellSilent_;
  std::optional<std::int64_t> last_;
};

// One line of a notice: "RX-300 rx-roof (10.77.0.21) appeared", or "3 devices fell silent".
std::string NoticeLine(const std::vector<DeviceRecord>& devices, const std::string& what);

}  // namespace lanspotter
