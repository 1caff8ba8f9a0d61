#include "discovery/device_changes.h"

#include <string_view>
#include <unordered_map>

namespace lanspotter {

namespace {

bool SameIdentity(const TReceiver& a, const TReceiver& b) {
  return a.DeviceType == b.DeviceType && a.Hostname == b.Hostname &&
         a.SoftwareVersion == b.SoftwareVersion && a.MACAddress == b.MACAddress;
}

// Position of each address in `records`; views into the records, which outlive the map.
std::unordered_map<std::string_view, std::size_t> IndexByAddress(
    const std::vector<TReceiver>& records) {
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    index.emplace(records[i].IPAddress, i);
  }
  return index;
}

}  // namespace

std::vector<DeviceChange> DiffDevices(const std::vector<TReceiver>& before,
                                      const std::vector<TReceiver>& after) {
  std::vector<DeviceChange> changes;
  const auto afterIndex = IndexByAddress(after);
  for (const TReceiver& old : before) {
    if (!afterIndex.contains(old.IPAddress)) {
      changes.push_back({DeviceChangeKind::Removed, old});
    }
  }
  const auto beforeIndex = IndexByAddress(before);
  for (const TReceiver& now : after) {
    const auto found = beforeIndex.find(now.IPAddress);
    if (found == beforeIndex.end()) {
      changes.push_back({DeviceChangeKind::Added, now});
    } else if (!SameIdentity(before[found->second], now)) {
      changes.push_back({DeviceChangeKind::Changed, now});
    }
  }
  return changes;
}

}  // namespace lanspotter
