#include "agent/device_state.h"

namespace lanspotter::agent {

std::string_view StateName(DeviceState state) {
  switch (state) {
    case DeviceState::Silent:
      return "silent";
    case DeviceState::Flapping:
      return "flapping";
    case DeviceState::Up:
      break;
  }
  return "up";
}

void FlapWatch::Note(const DeviceChangeBatch& batch, std::int64_t now) {
  if (batch.Reset) {
    // The feed lost track: what is known of the devices still there stays.
    std::unordered_map<std::string, std::deque<std::int64_t>> kept;
    for (const DeviceRecord& record : batch.Snapshot) {
      const auto found = returns_.find(record.IPAddress);
      if (found != returns_.end()) {
        kept.emplace(record.IPAddress, std::move(found->second));
      }
    }
    returns_ = std::move(kept);
    return;
  }
  for (const FeedChange& change : batch.Changes) {
    const std::string& address = change.Device.IPAddress;
    if (change.Kind == DeviceChangeKind::Removed) {
      returns_.erase(address);
    } else if (change.Kind == DeviceChangeKind::Changed && change.Fields.HasSilent() &&
               !change.Device.Silent) {
      auto& times = returns_[address];
      times.push_back(now);
      if (times.size() > kFlapReturns) {
        times.pop_front();
      }
    }
  }
}

bool FlapWatch::Flapping(const std::string& address, std::int64_t now) const {
  const auto found = returns_.find(address);
  return found != returns_.end() && found->second.size() >= kFlapReturns &&
         now - found->second.front() <= kFlapWindow;
}

DeviceState FlapWatch::StateOf(const FleetDevice& device, std::int64_t now) const {
  if (Flapping(device.record.IPAddress, now)) {
    return DeviceState::Flapping;
  }
  return device.up ? DeviceState::Up : DeviceState::Silent;
}

}  // namespace lanspotter::agent
