#include "discovery/device_notices.h"

#include <limits>
#include <utility>

namespace lanspotter {

namespace {

// A notice is one or two lines; what a device sends must not break or stretch them.
std::string OneLine(const std::string& bytes) {
  std::string text = bytes;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = ' ';
    }
  }
  return text;
}

}  // namespace

DeviceArrivals ArrivalWatch::Apply(DeviceChangeBatch batch) {
  DeviceArrivals arrivals;
  const auto listed = [](const DeviceRecord* device) { return device && !device->Silent; };
  // Tells the step from `before` to `after` (nullptr: not in the registry) and keeps `after`.
  const auto step = [&](const std::string& address, const DeviceRecord* after) {
    const auto found = known_.find(address);
    const DeviceRecord* before = found == known_.end() ? nullptr : &found->second;
    if (listed(before) && !listed(after)) {
      arrivals.FellSilent.push_back(after ? *after : *before);
    } else if (!listed(before) && listed(after)) {
      arrivals.Appeared.push_back(*after);
    }
    if (after == nullptr) {
      if (found != known_.end()) {
        known_.erase(found);
      }
      return;
    }
    DeviceRecord kept = *after;
    kept.SoftwareVersion.clear();
    kept.MACAddress.clear();
    kept.Uptime.clear();
    kept.Temperature.clear();
    known_.insert_or_assign(address, std::move(kept));
  };
  if (batch.Reset) {
    std::map<std::string, const DeviceRecord*> now;
    for (const DeviceRecord& device : batch.Snapshot) {
      now.emplace(device.IPAddress, &device);
    }
    std::vector<std::string> gone;
    for (const auto& [address, device] : known_) {
      if (!now.contains(address)) {
        gone.push_back(address);
      }
    }
    for (const std::string& address : gone) {
      step(address, nullptr);
    }
    for (const DeviceRecord& device : batch.Snapshot) {
      step(device.IPAddress, &device);
    }
    return arrivals;
  }
  for (const FeedChange& change : batch.Changes) {
    step(change.Device.IPAddress,
         change.Kind == DeviceChangeKind::Removed ? nullptr : &change.Device);
  }
  return arrivals;
}

void NoticeThrottle::Add(const DeviceArrivals& arrivals) {
  appeared_.insert(appeared_.end(), arrivals.Appeared.begin(), arrivals.Appeared.end());
  fellSilent_.insert(fellSilent_.end(), arrivals.FellSilent.begin(), arrivals.FellSilent.end());
}

std::optional<std::int64_t> NoticeThrottle::DueAt() const {
  if (appeared_.empty() && fellSilent_.empty()) {
    return std::nullopt;
  }
  return last_ ? *last_ + kGapMs : std::numeric_limits<std::int64_t>::min();
}

std::optional<std::string> NoticeThrottle::Take(std::int64_t now) {
  const std::optional<std::int64_t> due = DueAt();
  if (!due || now < *due) {
    return std::nullopt;
  }
  std::string text;
  if (!appeared_.empty()) {
    text = NoticeLine(appeared_, "appeared");
  }
  if (!fellSilent_.empty()) {
    text += (text.empty() ? "" : "\n") + NoticeLine(fellSilent_, "fell silent");
  }
  appeared_.clear();
  fellSilent_.clear();
  last_ = now;
  return text;
}

std::string NoticeLine(const std::vector<DeviceRecord>& devices, const std::string& what) {
  if (devices.size() != 1) {
    return std::to_string(devices.size()) + " devices " + what;
  }
  const DeviceRecord& device = devices.front();
  std::string line = OneLine(device.DeviceType);
  if (!device.Hostname.empty()) {
    line += (line.empty() ? "" : " ") + OneLine(device.Hostname);
  }
  line += (line.empty() ? "(" : " (") + OneLine(device.IPAddress) + ") " + what;
  return line;
}

}  // namespace lanspotter
