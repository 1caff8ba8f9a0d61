#include "agent/fleet_state.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace lanspotter::agent {

namespace {

// More digits than any uptime has: keeps the arithmetic far from overflow.
constexpr std::size_t kMaxDigits = 12;

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::optional<std::int64_t> ParseDigits(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// "H:MM" or "H:MM:SS" in seconds; hours below `maxHours`.
std::optional<std::int64_t> ParseClock(std::string_view text, std::int64_t maxHours) {
  std::vector<std::int64_t> parts;
  while (true) {
    const auto colon = text.find(':');
    const auto part = ParseDigits(text.substr(0, colon));
    if (!part) {
      return std::nullopt;
    }
    parts.push_back(*part);
    if (colon == std::string_view::npos) {
      break;
    }
    text.remove_prefix(colon + 1);
  }
  if (parts.size() < 2 || parts.size() > 3 || parts[0] >= maxHours) {
    return std::nullopt;
  }
  std::int64_t seconds = parts[0] * 3600;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] >= 60) {
      return std::nullopt;
    }
  }
  seconds += parts[1] * 60;
  if (parts.size() == 3) {
    seconds += parts[2];
  }
  return seconds;
}

// The days of "3d", "3 day" or "3 days"; the rest of the text after it in `rest`.
std::optional<std::int64_t> ParseDays(std::string_view text, std::string_view& rest) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  const auto days = ParseDigits(text.substr(0, digits));
  if (!days) {
    return std::nullopt;
  }
  text.remove_prefix(digits);
  for (std::string_view unit : {"d", " days", " day"}) {
    if (text.substr(0, unit.size()) == unit) {
      rest = Trim(text.substr(unit.size()));
      return days;
    }
  }
  return std::nullopt;
}

}  // namespace

FleetView::FleetView(DeviceRegistry& registry)
    : registry_(registry),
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
    const bool up = !record.Silent && AgeSeconds(registryNow, record.LastSeen) <= kSilenceLimit;
    devices.push_back(FleetDevice{std::move(record), lastSeen, up});
  }
  return devices;
}

std::int64_t UnixSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> ParseUptimeSeconds(std::string_view text) {
  text = Trim(text);
  if (const auto seconds = ParseDigits(text)) {
    return seconds;
  }
  std::string_view rest;
  if (const auto days = ParseDays(text, rest)) {
    if (rest.empty()) {
      return *days * 86400;
    }
    const auto clock = ParseClock(rest, 24);
    if (!clock) {
      return std::nullopt;
    }
    return *days * 86400 + *clock;
  }
  return ParseClock(text, std::int64_t{1} << 32);
}

std::optional<double> ParseTemperature(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') {
      return std::nullopt;
    }
  }
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace lanspotter::agent
