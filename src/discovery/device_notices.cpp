#include "discovery/device_notices.h"

#include <limits>

#include "discovery/device_changes.h"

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

DeviceArrivals ArrivalWatch::Look(const std::vector<DeviceRecord>& devices) {
  DeviceArrivals arrivals;
  if (known_) {
    for (DeviceChange& change : DiffDevices(*known_, devices)) {
      if (change.Kind == DeviceChangeKind::Added) {
        arrivals.Appeared.push_back(std::move(change.Device));
      } else if (change.Kind == DeviceChangeKind::Removed) {
        arrivals.FellSilent.push_back(std::move(change.Device));
      }
    }
  }
  known_ = devices;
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
