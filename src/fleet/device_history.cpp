#include "fleet/device_history.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "fleet/fleet_events.h"
#include "fleet/history_store.h"

namespace lanspotter {

std::string HistoryKey(const DeviceRecord& device) {
  std::string mac = DeviceMac(device);
  return mac.empty() ? device.IPAddress : mac;
}

std::int64_t StripHourStart(std::int64_t nowUtc, std::size_t index, int hours) {
  constexpr std::int64_t kHour = 3600;
  const std::int64_t last = nowUtc - ((nowUtc % kHour) + kHour) % kHour;
  return last - (hours - 1 - static_cast<std::int64_t>(index)) * kHour;
}

std::string StripSummary(const std::vector<HourPresence>& strip) {
  std::vector<std::pair<int, HourPresence>> counts;
  for (HourPresence p : {HourPresence::Answering, HourPresence::Silent, HourPresence::Partly,
                         HourPresence::Unknown}) {
    const auto n = static_cast<int>(std::count(strip.begin(), strip.end(), p));
    if (n > 0) {
      counts.emplace_back(-n, p);
    }
  }
  // Most hours first; equal counts in the order above.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text;
  for (const auto& [n, p] : counts) {
    text +=
        (text.empty() ? "" : ", ") + std::string(PresenceName(p)) + " " + std::to_string(-n) + " h";
  }
  return text;
}

DeviceHistory ReadDeviceHistory(const std::string& path, const std::string& key,
                                std::int64_t nowUtc) {
  DeviceHistory history;
  std::unique_ptr<HistoryStore> store = HistoryStore::OpenForReading(path, history.error);
  if (store == nullptr) {
    return history;
  }
  // All of them, not only the strip's week: the state before it comes from older events.
  std::optional<std::vector<FleetEvent>> events = store->Events({0, key}, history.error);
  if (!events) {
    return history;
  }
  history.strip = PresenceStrip(*events, nowUtc);
  std::reverse(events->begin(), events->end());
  history.events = std::move(*events);
  return history;
}

}  // namespace lanspotter
