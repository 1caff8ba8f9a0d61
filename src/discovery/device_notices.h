#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/receiver.h"

namespace lanspotter {

// Which devices appeared and which fell silent between two looks at the registry.
struct DeviceArrivals {
  std::vector<DeviceRecord> Appeared;
  std::vector<DeviceRecord> FellSilent;
};

// Follows the registry from look to look. After Forget the next look only takes the state, so
// that devices already there when watching begins are not reported as new.
class ArrivalWatch {
 public:
  DeviceArrivals Look(const std::vector<DeviceRecord>& devices);
  void Forget() { known_.reset(); }

 private:
  // Empty at first: what the first look finds has appeared.
  std::optional<std::vector<DeviceRecord>> known_{std::vector<DeviceRecord>{}};
};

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
