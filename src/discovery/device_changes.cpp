#include "discovery/device_changes.h"

#include <string_view>
#include <unordered_map>

namespace lanspotter {

namespace {

bool SameIdentity(const DeviceRecord& a, const DeviceRecord& b) {
  return a.DeviceType == b.DeviceType && a.Hostname == b.Hostname &&
         a.SoftwareVersion == b.SoftwareVersion && a.MACAddress == b.MACAddress;
}

// Position of each address in `records`; views into the records, which outlive the map.
std::unordered_map<std::string_view, std::size_t> IndexByAddress(
    const std::vector<DeviceRecord>& records) {
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    index.emplace(records[i].IPAddress, i);
  }
  return index;
}

}  // namespace

std::vector<DeviceChange> DiffDevices(const std::vector<DeviceRecord>& before,
                                      const std::vector<DeviceRecord>& after) {
  std::vector<DeviceChange> changes;
  const auto afterIndex = IndexByAddress(after);
  for (const DeviceRecord& old : before) {
    if (!afterIndex.contains(old.IPAddress)) {
      changes.push_back({DeviceChangeKind::Removed, old});
    }
  }
  const auto beforeIndex = IndexByAddress(before);
  for (const DeviceRecord& now : after) {
    const auto found = beforeIndex.find(now.IPAddress);
    if (found == beforeIndex.end()) {
      changes.push_back({DeviceChangeKind::Added, now});
    } else if (!SameIdentity(before[found->second], now)) {
      changes.push_back({DeviceChangeKind::Changed, now});
    }
  }
  return changes;
}

std::vector<DeviceChange> WatchedDevices::Apply(DeviceChangeBatch batch) {
  std::vector<DeviceChange> changes;
  if (batch.Reset) {
    std::erase_if(batch.Snapshot, [](const DeviceRecord& r) { return r.Silent; });
    changes = DiffDevices(known_, batch.Snapshot);
    known_ = std::move(batch.Snapshot);
    index_.clear();
    for (std::size_t i = 0; i < known_.size(); ++i) {
      index_.emplace(known_[i].IPAddress, i);
    }
    return changes;
  }
  changes.reserve(batch.Changes.size());
  for (FeedChange& change : batch.Changes) {
    const std::string& address = change.Device.IPAddress;
    const bool known = index_.contains(address);
    // A device kept silent is gone for a watch, and comes back when it answers.
    if (change.Kind == DeviceChangeKind::Changed && !known) {
      if (change.Device.Silent) {
        continue;
      }
      change.Kind = DeviceChangeKind::Added;
    } else if (change.Kind == DeviceChangeKind::Changed && change.Device.Silent) {
      change.Kind = DeviceChangeKind::Removed;
    } else if (change.Kind == DeviceChangeKind::Removed && !known) {
      continue;  // reported when it fell silent
    } else if (change.Kind == DeviceChangeKind::Added && change.Device.Silent) {
      continue;  // silent before it was reported
    }
    switch (change.Kind) {
      case DeviceChangeKind::Added:
        index_.emplace(address, known_.size());
        known_.push_back(change.Device);
        break;
      case DeviceChangeKind::Changed:
        known_[index_.at(address)] = change.Device;
        break;
      case DeviceChangeKind::Removed: {
        // The last record takes the removed one's place: the order matters only to a reset.
        const std::size_t position = index_.at(address);
        index_.erase(address);
        if (position + 1 != known_.size()) {
          known_[position] = std::move(known_.back());
          index_[known_[position].IPAddress] = position;
        }
        known_.pop_back();
        break;
      }
    }
    changes.push_back({change.Kind, std::move(change.Device)});
  }
  return changes;
}

const DeviceRecord* WatchedDevices::Find(const std::string& address) const {
  const auto found = index_.find(address);
  return found != index_.end() ? &known_[found->second] : nullptr;
}

std::vector<DeviceChange> FlapLimiter::Pass(std::vector<DeviceChange> changes, std::int64_t now) {
  std::vector<DeviceChange> out;
  const auto forget = [now](Device& device) {
    while (!device.times.empty() && device.times.front() <= now - kMinute) {
      device.times.pop_front();
    }
  };
  for (DeviceChange& change : changes) {
    Device& device = devices_[change.Device.IPAddress];
    forget(device);
    device.times.push_back(now);
    if (device.flapping) {
      device.held = std::move(change);
    } else if (device.times.size() > kMaxPerMinute) {
      device.flapping = true;
      device.lastReport = now;
      change.Flapping = device.times.size();
      out.push_back(std::move(change));
    } else {
      out.push_back(std::move(change));
    }
  }
  for (auto it = devices_.begin(); it != devices_.end();) {
    Device& device = it->second;
    forget(device);
    if (device.flapping && now - device.lastReport >= kMinute) {
      const std::size_t recent = device.times.size();
      if (device.held) {
        device.held->Flapping = recent > kMaxPerMinute ? recent : 0;
        out.push_back(std::move(*device.held));
        device.held.reset();
        device.lastReport = now;
      }
      // Calm again: its next changes are reported one by one.
      device.flapping = recent > kMaxPerMinute;
    }
    it = device.times.empty() && !device.flapping && !device.held ? devices_.erase(it)
                                                                  : std::next(it);
  }
  return out;
}

}  // namespace lanspotter
