#include "agent/fleet_state.h"

#include <algorithm>
#include <chrono>

namespace lanspotter::agent {

FleetView::FleetView(DeviceRegistry& registry, std::int64_t downAfter)
    : registry_(registry),
      downAfter_(downAfter),
      feed_(registry.Subscribe(FieldSet::All() | FieldSet::LastSeen() | FieldSet::Silent())) {}

FleetView::~FleetView() {
  registry_.Unsubscribe(feed_);
}

DeviceChangeBatch FleetView::Update(std::int64_t now) {
  DeviceChangeBatch batch = registry_.TakeChanges(feed_);
  std::lock_guard lock(mutex_);
  if (batch.Reset) {
    // The feed lost track: a stamp stays where the device has not answered since.
    std::unordered_map<std::string, Answer> kept;
    for (const DeviceRecord& record : batch.Snapshot) {
      const auto found = answered_.find(record.IPAddress);
      const bool same = found != answered_.end() && found->second.lastSeen == record.LastSeen;
      kept.emplace(record.IPAddress, Answer{record.LastSeen, same ? found->second.unix : now});
    }
    answered_ = std::move(kept);
    return batch;
  }
  for (const FeedChange& change : batch.Changes) {
    const std::string& address = change.Device.IPAddress;
    if (change.Kind == DeviceChangeKind::Removed) {
      answered_.erase(address);
    } else if (change.Kind == DeviceChangeKind::Added || change.Fields.HasLastSeen()) {
      answered_[address] = Answer{change.Device.LastSeen, now};
    }
  }
  return batch;
}

std::vector<FleetDevice> FleetView::Devices(std::int64_t now) const {
  // The registry's lock is not held while the view's is taken.
  std::vector<DeviceRecord> records = registry_.Snapshot();
  const std::int64_t registryNow = registry_.Now();
  std::vector<FleetDevice> devices;
  devices.reserve(records.size());
  std::lock_guard lock(mutex_);
  for (DeviceRecord& record : records) {
    const auto found = answered_.find(record.IPAddress);
    // An answer the feed has not brought yet came a moment ago.
    const bool stamped = found != answered_.end() && found->second.lastSeen == record.LastSeen;
    const std::int64_t lastSeen = stamped ? found->second.unix : now;
    const bool up = AgeSeconds(registryNow, record.LastSeen) <= downAfter_;
    devices.push_back(FleetDevice{std::move(record), lastSeen, up});
  }
  return devices;
}

std::int64_t UnixSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace lanspotter::agent
