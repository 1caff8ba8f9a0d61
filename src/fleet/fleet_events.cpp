#include "fleet/fleet_events.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "discovery/device_columns.h"

namespace lanspotter {

namespace {

constexpr std::array<std::pair<DeviceField, std::string_view>, 4> kTracked{{
    {DeviceField::DeviceType, "device_type"},
    {DeviceField::Hostname, "hostname"},
    {DeviceField::SoftwareVersion, "software_version"},
    {DeviceField::MACAddress, "mac"},
}};

constexpr std::uint64_t kAllOnes = 0xFFFF'FFFF'FFFFULL;

// The registry stamps every answer; a record without a stamp answered when the batch came.
std::int64_t AnswerTime(const DeviceRecord& record, std::int64_t now) {
  return record.LastSeenUtc != 0 ? record.LastSeenUtc : now;
}

}  // namespace

std::string_view TrackedFieldName(DeviceField field) {
  for (const auto& [f, name] : kTracked) {
    if (f == field) {
      return name;
    }
  }
  return {};
}

std::string DeviceMac(const DeviceRecord& device) {
  const auto mac = device.Values.Mac();
  if (!mac || *mac == 0 || *mac == kAllOnes) {
    return {};
  }
  return MacText(*mac);
}

FleetEventTracker::FleetEventTracker(std::int64_t downAfterSeconds, std::int64_t rememberSeconds)
    : downAfter_(downAfterSeconds), remember_(rememberSeconds) {}

std::vector<FleetEvent> FleetEventTracker::Apply(const DeviceChangeBatch& batch,
                                                 std::int64_t nowUtc) {
  std::vector<FleetEvent> out;
  if (batch.Reset) {
    Reset(batch.Snapshot, nowUtc, out);
  }
  for (const FeedChange& change : batch.Changes) {
    switch (change.Kind) {
      case DeviceChangeKind::Added:
        Added(change.Device, nowUtc, out);
        break;
      case DeviceChangeKind::Changed:
        Changed(change.Device, nowUtc, out);
        break;
      case DeviceChangeKind::Removed:
        Removed(change.Device, change.Cause, nowUtc, out);
        break;
    }
  }
  Due(nowUtc, out);
  return out;
}

FleetEvent FleetEventTracker::Event(FleetEventKind kind, const Device& device, std::int64_t time) {
  FleetEvent event;
  event.kind = kind;
  event.timeUtc = time;
  event.ip = device.record.IPAddress;
  event.mac = device.mac;
  event.hostname = device.record.Hostname;
  event.deviceType = device.record.DeviceType;
  return event;
}

void FleetEventTracker::Added(const DeviceRecord& record, std::int64_t now,
                              std::vector<FleetEvent>& out) {
  if (devices_.contains(record.IPAddress)) {
    Changed(record, now, out);
    return;
  }
  movedAway_.erase(record.IPAddress);
  const std::int64_t answer = AnswerTime(record, now);
  Device device{record, DeviceMac(record), answer, answer, false, false};
  const std::string address = record.IPAddress;
  if (!device.mac.empty()) {
    if (const std::string* old = SameMac(address, device.mac, true)) {
      FleetEvent event = Event(FleetEventKind::Moved, device, now);
      event.from = *old;
      // A dropped address has left the registry already: no removal of it is to come.
      if (const Device& before = devices_.at(*old); !before.dropped) {
        movedAway_[*old] = before.lastAnswer;
      }
      Erase(std::string(*old));
      out.push_back(std::move(event));
      Index(address, device.mac);
      devices_.emplace(address, std::move(device));
      return;
    }
    device.held = SameMac(address, device.mac, false) != nullptr;
  }
  if (!device.held) {
    out.push_back(Event(FleetEventKind::Appeared, device, now));
  }
  Index(address, device.mac);
  devices_.emplace(address, std::move(device));
}

void FleetEventTracker::Changed(const DeviceRecord& record, std::int64_t now,
                                std::vector<FleetEvent>& out) {
  const auto found = devices_.find(record.IPAddress);
  if (found == devices_.end()) {
    // An address a device moved away from stays quiet until it answers itself.
    const auto away = movedAway_.find(record.IPAddress);
    if (away == movedAway_.end() || AnswerTime(record, now) > away->second) {
      Added(record, now, out);
    }
    return;
  }
  Device& device = found->second;
  if (device.dropped) {
    // The registry holds it again.
    remembered_.erase({device.lastAnswer, record.IPAddress});
    device.dropped = false;
  }
  std::vector<FieldChange> changed;
  for (const auto& [field, name] : kTracked) {
    const std::string& before = FieldText(device.record, field);
    const std::string& after = FieldText(record, field);
    if (before != after) {
      changed.push_back(FieldChange{std::string(name), before, after});
    }
  }
  const std::string mac = DeviceMac(record);
  if (mac != device.mac) {
    Unindex(record.IPAddress, device.mac);
    Index(record.IPAddress, mac);
    device.mac = mac;
  }
  device.record = record;
  const std::int64_t answer = AnswerTime(record, now);
  const std::int64_t previous = device.lastAnswer;
  const bool answered = answer > previous;
  if (answered) {
    device.lastAnswer = answer;
  }
  if (device.held) {
    return;
  }
  if (answered && device.silent) {
    device.silent = false;
    FleetEvent back = Event(FleetEventKind::Back, device, now);
    back.silentFor = answer - previous;
    out.push_back(std::move(back));
  }
  if (!changed.empty()) {
    FleetEvent event = Event(FleetEventKind::Changed, device, now);
    event.changed = std::move(changed);
    out.push_back(std::move(event));
  }
}

void FleetEventTracker::Removed(const DeviceRecord& record, RemovalCause cause, std::int64_t now,
                                std::vector<FleetEvent>& out) {
  if (movedAway_.erase(record.IPAddress) > 0) {
    return;
  }
  const auto found = devices_.find(record.IPAddress);
  if (found == devices_.end()) {
    return;
  }
  if (found->second.held) {
    Erase(record.IPAddress);
    return;
  }
  if (!found->second.silent && cause == RemovalCause::Expired) {
    // Expired for its silence before the grace was up: silent first, or moved.
    FallSilent(record.IPAddress, now, out);
    if (!devices_.contains(record.IPAddress)) {
      movedAway_.erase(record.IPAddress);
      return;
    }
  }
  Device& device = devices_.at(record.IPAddress);
  device.record = record;
  if (remember_ > 0 && cause == RemovalCause::Expired && now - device.lastAnswer <= remember_) {
    Remember(device, now, out);
    return;
  }
  out.push_back(Event(FleetEventKind::Forgotten, device, now));
  Erase(record.IPAddress);
}

void FleetEventTracker::Remember(Device& device, std::int64_t now, std::vector<FleetEvent>& out) {
  device.dropped = true;
  remembered_.emplace(device.lastAnswer, device.record.IPAddress);
  while (remembered_.size() > kMaxRememberedDevices) {
    Forget(remembered_.begin()->second, now, out);
  }
}

void FleetEventTracker::Forget(const std::string& address, std::int64_t now,
                               std::vector<FleetEvent>& out) {
  // A copy: the entry that holds `address` goes with the device.
  const std::string key = address;
  out.push_back(Event(FleetEventKind::Forgotten, devices_.at(key), now));
  Erase(key);
}

void FleetEventTracker::Reset(const std::vector<DeviceRecord>& snapshot, std::int64_t now,
                              std::vector<FleetEvent>& out) {
  std::unordered_set<std::string_view> present;
  for (const DeviceRecord& record : snapshot) {
    present.insert(record.IPAddress);
  }
  std::vector<std::pair<std::int64_t, std::string>> gone;
  for (const auto& [address, device] : devices_) {
    // Dropped devices are not in any snapshot: they stay remembered.
    if (!present.contains(address) && !device.dropped) {
      gone.emplace_back(device.lastAnswer, address);
    }
  }
  std::sort(gone.begin(), gone.end());
  for (const auto& [lastAnswer, address] : gone) {
    // A copy: Removed erases the entry that holds it.
    const DeviceRecord record = devices_.at(address).record;
    Removed(record, RemovalCause::Deleted, now, out);
  }
  std::erase_if(movedAway_, [&](const auto& entry) { return !present.contains(entry.first); });
  for (const DeviceRecord& record : snapshot) {
    Changed(record, now, out);
  }
}

void FleetEventTracker::Due(std::int64_t now, std::vector<FleetEvent>& out) {
  while (!remembered_.empty() && now - remembered_.begin()->first > remember_) {
    Forget(remembered_.begin()->second, now, out);
  }
  std::vector<std::pair<std::int64_t, std::string>> silent;
  for (const auto& [address, device] : devices_) {
    if (!device.silent && !device.held && now - device.lastAnswer > downAfter_) {
      silent.emplace_back(device.lastAnswer, address);
    }
  }
  std::sort(silent.begin(), silent.end());
  for (const auto& [lastAnswer, address] : silent) {
    FallSilent(address, now, out);
  }
  // Held devices whose grace is up, or whose twin stopped answering otherwise, are devices of
  // their own.
  std::vector<std::pair<std::int64_t, std::string>> released;
  for (const auto& [address, device] : devices_) {
    if (device.held &&
        (now - device.firstAnswer > downAfter_ || !SameMac(address, device.mac, false))) {
      released.emplace_back(device.firstAnswer, address);
    }
  }
  std::sort(released.begin(), released.end());
  for (const auto& [firstAnswer, address] : released) {
    Device& device = devices_.at(address);
    device.held = false;
    out.push_back(Event(FleetEventKind::Appeared, device, firstAnswer));
  }
}

void FleetEventTracker::FallSilent(const std::string& address, std::int64_t now,
                                   std::vector<FleetEvent>& out) {
  Device& device = devices_.at(address);
  if (!device.mac.empty()) {
    // The held address that began to answer first after this one's last answer.
    Device* next = nullptr;
    const auto [begin, end] = byMac_.equal_range(device.mac);
    for (auto it = begin; it != end; ++it) {
      Device& other = devices_.at(it->second);
      if (other.held && other.firstAnswer > device.lastAnswer &&
          (next == nullptr || std::tie(other.firstAnswer, other.record.IPAddress) <
                                  std::tie(next->firstAnswer, next->record.IPAddress))) {
        next = &other;
      }
    }
    if (next != nullptr) {
      next->held = false;
      FleetEvent event = Event(FleetEventKind::Moved, *next, now);
      event.from = address;
      out.push_back(std::move(event));
      movedAway_[address] = device.lastAnswer;
      Erase(std::string(address));
      return;
    }
  }
  device.silent = true;
  FleetEvent event = Event(FleetEventKind::Silent, device, now);
  event.silentFor = now - device.lastAnswer;
  out.push_back(std::move(event));
}

bool FleetEventTracker::Undecided(const std::string& address) const {
  const auto found = devices_.find(address);
  if (found == devices_.end()) {
    return false;
  }
  const Device& device = found->second;
  if (device.held) {
    return true;
  }
  if (device.mac.empty() || device.silent) {
    return false;
  }
  const auto [begin, end] = byMac_.equal_range(device.mac);
  return std::any_of(begin, end,
                     [this](const auto& entry) { return devices_.at(entry.second).held; });
}

void FleetEventTracker::Index(const std::string& address, const std::string& mac) {
  if (!mac.empty()) {
    byMac_.emplace(mac, address);
  }
}

void FleetEventTracker::Unindex(const std::string& address, const std::string& mac) {
  const auto [begin, end] = byMac_.equal_range(mac);
  for (auto it = begin; it != end; ++it) {
    if (it->second == address) {
      byMac_.erase(it);
      return;
    }
  }
}

void FleetEventTracker::Erase(const std::string& address) {
  const auto found = devices_.find(address);
  if (found != devices_.end()) {
    if (found->second.dropped) {
      remembered_.erase({found->second.lastAnswer, address});
    }
    Unindex(address, found->second.mac);
    devices_.erase(found);
  }
}

const std::string* FleetEventTracker::SameMac(const std::string& address, const std::string& mac,
                                              bool silent) const {
  const auto [begin, end] = byMac_.equal_range(mac);
  for (auto it = begin; it != end; ++it) {
    const Device& other = devices_.at(it->second);
    if (it->second != address && !other.held && other.silent == silent) {
      return &it->second;
    }
  }
  return nullptr;
}

}  // namespace lanspotter
