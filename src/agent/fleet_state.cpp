#include "agent/fleet_state.h"

#include <algorithm>
#include <chrono>

#include "discovery/detection.h"

namespace lanspotter::agent {

FleetState::FleetState(std::int64_t forgetSeconds) : forgetSeconds_(forgetSeconds) {}

bool FleetState::Forgotten(const FleetDevice& device, std::int64_t now) const {
  return now - device.lastSeen > forgetSeconds_;
}

void FleetState::Update(const std::vector<DeviceRecord>& snapshot, std::int64_t now) {
  std::lock_guard lock(mutex_);
  // First: a forgotten device that answers again is a new one.
  std::erase_if(devices_, [&](const auto& item) { return Forgotten(item.second.device, now); });
  for (const DeviceRecord& record : snapshot) {
    auto [it, added] = devices_.try_emplace(record.IPAddress);
    Entry& entry = it->second;
    if (added) {
      entry.order = nextOrder_++;
    }
    if (added || entry.device.record.LastSeen != record.LastSeen) {
      entry.device.lastSeen = now;
    }
    entry.device.record = record;
  }
}

std::vector<FleetDevice> FleetState::Devices(std::int64_t now) const {
  std::lock_guard lock(mutex_);
  std::vector<const Entry*> entries;
  entries.reserve(devices_.size());
  for (const auto& [ip, entry] : devices_) {
    if (!Forgotten(entry.device, now)) {
      entries.push_back(&entry);
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry* a, const Entry* b) { return a->order < b->order; });
  std::vector<FleetDevice> devices;
  devices.reserve(entries.size());
  for (const Entry* entry : entries) {
    FleetDevice device = entry->device;
    device.up = now - device.lastSeen <= kSilenceLimit;
    devices.push_back(std::move(device));
  }
  return devices;
}

std::size_t FleetState::CountUp(std::int64_t now) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      devices_.begin(), devices_.end(),
      [&](const auto& item) { return now - item.second.device.lastSeen <= kSilenceLimit; }));
}

std::int64_t UnixSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace lanspotter::agent
