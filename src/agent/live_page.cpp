#include "agent/live_page.h"

#include <array>
#include <map>

#include "agent/device_api.h"
#include "agent/page_assets.h"
#include "diag/program_version.h"
#include "util/text.h"

namespace lanspotter::agent {

namespace {

// Every file of the page, by the path it is served at.
struct PageRoute {
  std::string_view path;
  std::string_view file;
  std::string_view contentType;
};

constexpr std::array<PageRoute, 4> kPageRoutes{{
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/favicon.svg", "favicon.svg", "image/svg+xml"},
    {"/page.css", "page.css", "text/css; charset=utf-8"},
    {"/page.js", "page.js", "text/javascript; charset=utf-8"},
}};

// The fields a patch carries; the time of the answer goes in "seen", the silent mark in "state".
constexpr FieldSet kTextFields{DeviceField::DeviceType,      DeviceField::Hostname,
                               DeviceField::SoftwareVersion, DeviceField::MACAddress,
                               DeviceField::Uptime,          DeviceField::Temperature};

constexpr std::string_view kDevicePrefix = "/device/";
constexpr std::string_view kApiDevices = "/api/devices";
constexpr std::string_view kHistorySuffix = "/history";

HttpReply Reply(unsigned status, std::string_view contentType, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.contentType = std::string(contentType);
  reply.body = std::make_shared<const std::string>(std::move(body));
  return reply;
}

// What every answer of the page carries: nothing inline, nothing from elsewhere, no framing.
void Secure(HttpReply& reply) {
  reply.headers.emplace_back("Content-Security-Policy", "default-src 'self'");
  reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
  reply.headers.emplace_back("Referrer-Policy", "no-referrer");
  reply.headers.emplace_back("Cache-Control", "no-cache");
}

// `address` among the answers of one second, by the part up to its last dot: {"10.1.0.": [7]}
// is 10.1.0.7, an address in four bytes or so instead of thirteen.
void Seen(nlohmann::ordered_json& byPrefix, const std::string& address) {
  const std::size_t dot = address.rfind('.') + 1;  // 0 without a dot
  const std::string last = address.substr(dot);
  auto& list = byPrefix[DisplayText(address.substr(0, dot))];
  const bool number = !last.empty() && last.size() <= 3 &&
                      last.find_first_not_of("0123456789") == std::string::npos;
  if (number) {
    list.push_back(std::stoi(last));
  } else {
    list.push_back(DisplayText(last));
  }
}

HttpReply JsonError(unsigned status, std::string_view message) {
  nlohmann::ordered_json error;
  error["error"] = message;
  return Reply(status, "application/json", JsonText(error) + "\n");
}

// A file of the page; the program's version stands where the page says "@VERSION@".
std::shared_ptr<const std::string> Asset(std::string_view file) {
  std::string text(PageFile(file));
  constexpr std::string_view kVersion = "@VERSION@";
  if (const std::size_t at = text.find(kVersion); at != std::string::npos) {
    text.replace(at, kVersion.size(), ProgramVersionInfo().ProgramVersion);
  }
  return std::make_shared<const std::string>(std::move(text));
}

}  // namespace

LivePage::LivePage(const FleetView& fleet, EventStream::Limits limits)
    : fleet_(fleet),
      devicesJson_([this] {
        const std::int64_t now = UnixSeconds();
        const std::vector<FleetDevice> devices = fleet_.Devices(now);
        std::lock_guard lock(mutex_);
        return DevicesJson(devices, flaps_, now) + "\n";
      }),
      events_(limits) {}

void LivePage::Step(const DeviceChangeBatch& batch, std::int64_t now, Clock::time_point tick) {
  {
    std::lock_guard lock(mutex_);
    flaps_.Note(batch, now);
  }
  if (batch.Reset) {
    pending_.clear();
    order_.clear();
    resetPending_ = true;
  }
  for (const FeedChange& change : batch.Changes) {
    Merge(change);
  }
  if (!lastFlush_ || tick - *lastFlush_ >= kBatchInterval) {
    Flush(now);
    lastFlush_ = tick;
  }
  events_.Tick(tick);
}

void LivePage::Merge(const FeedChange& change) {
  const std::string& address = change.Device.IPAddress;
  const auto found = pending_.find(address);
  if (found == pending_.end()) {
    pending_.emplace(address, Pending{change.Kind, change.Fields, change.Device});
    order_.push_back(address);
    return;
  }
  Pending& entry = found->second;
  if (change.Kind == DeviceChangeKind::Removed) {
    // Added and gone within one batch: the pages never heard of it.
    if (entry.kind == DeviceChangeKind::Added) {
      pending_.erase(found);
      return;
    }
    entry.kind = DeviceChangeKind::Removed;
  } else if (change.Kind == DeviceChangeKind::Added || entry.kind == DeviceChangeKind::Removed) {
    entry.kind = DeviceChangeKind::Added;
  } else {
    entry.fields |= change.Fields;
  }
  entry.record = change.Device;
}

DeviceState LivePage::StateLocked(const DeviceRecord& record, std::int64_t now) const {
  if (flaps_.Flapping(record.IPAddress, now)) {
    return DeviceState::Flapping;
  }
  return record.Silent ? DeviceState::Silent : DeviceState::Up;
}

void LivePage::Flush(std::int64_t now) {
  if (resetPending_) {
    resetPending_ = false;
    pending_.clear();
    order_.clear();
    if (events_.Clients() > 0) {
      events_.Send(std::make_shared<const std::string>(SnapshotEvent(now)));
    }
    return;
  }
  nlohmann::ordered_json devices = nlohmann::ordered_json::array();
  nlohmann::ordered_json removed = nlohmann::ordered_json::array();
  std::map<std::int64_t, nlohmann::ordered_json> seen;  // time -> {prefix: [last parts]}
  {
    std::lock_guard lock(mutex_);
    for (const std::string& address : order_) {
      const auto found = pending_.find(address);
      if (found == pending_.end()) {
        continue;  // Coalesced away.
      }
      const Pending& entry = found->second;
      if (entry.kind == DeviceChangeKind::Removed) {
        flapping_.erase(address);
        removed.push_back(DisplayText(address));
        continue;
      }
      const DeviceState state = StateLocked(entry.record, now);
      const bool flapping = state == DeviceState::Flapping;
      const auto told = flapping_.find(address);
      const bool stateChanged = entry.fields.HasSilent() || flapping != (told != flapping_.end());
      if (flapping) {
        flapping_[address] = entry.record.Silent;
      } else if (told != flapping_.end()) {
        flapping_.erase(told);
      }
      if (entry.kind == DeviceChangeKind::Added) {
        devices.push_back(DeviceJson(entry.record, state));
        continue;
      }
      // An answer's time goes with the others of the same second: most devices of a round
      // change nothing else, and an address is all they cost.
      if (entry.fields.HasLastSeen()) {
        Seen(seen[entry.record.LastSeenUtc], address);
      }
      const FieldSet fields = entry.fields & kTextFields;
      if (!fields.Empty() || stateChanged) {
        devices.push_back(DevicePatchJson(entry.record, fields,
                                          stateChanged ? std::optional(state) : std::nullopt));
      }
    }
    // Devices whose flapping ended without a change of their own.
    for (auto it = flapping_.begin(); it != flapping_.end();) {
      if (pending_.contains(it->first) || flaps_.Flapping(it->first, now)) {
        ++it;
        continue;
      }
      DeviceRecord record;
      record.IPAddress = it->first;
      devices.push_back(
          DevicePatchJson(record, {}, it->second ? DeviceState::Silent : DeviceState::Up));
      it = flapping_.erase(it);
    }
  }
  pending_.clear();
  order_.clear();
  if (devices.empty() && removed.empty() && seen.empty()) {
    return;
  }
  if (events_.Clients() == 0) {
    return;
  }
  nlohmann::ordered_json change;
  change["now"] = now;
  change["devices"] = std::move(devices);
  nlohmann::ordered_json times = nlohmann::ordered_json::array();
  for (auto& [time, addresses] : seen) {
    times.push_back(nlohmann::ordered_json::array({time, std::move(addresses)}));
  }
  change["seen"] = std::move(times);
  change["removed"] = std::move(removed);
  events_.Send(std::make_shared<const std::string>(SseEvent("change", JsonText(change))));
}

std::string LivePage::SnapshotEvent(std::int64_t now) const {
  const std::vector<FleetDevice> devices = fleet_.Devices(now);
  std::string data = "{\"now\":" + std::to_string(now) + ",\"devices\":";
  {
    std::lock_guard lock(mutex_);
    data += DevicesJson(devices, flaps_, now);
  }
  data += "}";
  // Reconnect soon after the agent went away.
  return "retry: 2000\n" + SseEvent("snapshot", data);
}

HttpReply LivePage::DeviceAnswer(std::string_view address) const {
  const std::int64_t now = UnixSeconds();
  for (const FleetDevice& device : fleet_.Devices(now)) {
    if (device.record.IPAddress == address) {
      std::lock_guard lock(mutex_);
      return Reply(200, "application/json",
                   JsonText(DeviceJson(device.record, flaps_.StateOf(device, now))) + "\n");
    }
  }
  return JsonError(404, "no such device");
}

std::optional<HttpReply> LivePage::Answer(const HttpRequest& request, std::string_view path) {
  std::optional<HttpReply> reply;
  for (const PageRoute& route : kPageRoutes) {
    if (path == route.path) {
      reply = HttpReply{200, std::string(route.contentType), Asset(route.file), {}};
    }
  }
  if (reply) {
    // Found among the files.
  } else if (path.starts_with(kDevicePrefix) && path.size() > kDevicePrefix.size()) {
    reply = HttpReply{200, "text/html; charset=utf-8", Asset("device.html"), {}};
  } else if (path == kApiDevices) {
    reply = HttpReply{200, "application/json", devicesJson_.Get(), {}};
  } else if (path.starts_with(kApiDevices) && path.size() > kApiDevices.size() + 1 &&
             path[kApiDevices.size()] == '/') {
    std::string_view address = path.substr(kApiDevices.size() + 1);
    if (address.ends_with(kHistorySuffix)) {
      address.remove_suffix(kHistorySuffix.size());
      const std::optional<std::string> events =
          history_ ? history_(std::string(address)) : std::nullopt;
      reply = !history_ ? JsonError(404, "no history kept")
              : !events ? JsonError(503, "the history cannot be read")
                        : Reply(200, "application/json", *events);
    } else {
      reply = DeviceAnswer(address);
    }
  } else if (path == "/events") {
    if (request.method == "HEAD") {
      reply = Reply(200, "text/event-stream", "");
    } else {
      const std::int64_t now = UnixSeconds();
      auto stream = events_.Open([this, now] { return SnapshotEvent(now); });
      if (stream) {
        reply = Reply(200, "text/event-stream", "");
        reply->stream = std::move(stream);
      } else {
        reply = JsonError(503, "too many open pages");
        reply->headers.emplace_back("Retry-After", "10");
      }
    }
  } else {
    return std::nullopt;
  }
  Secure(*reply);
  return reply;
}

}  // namespace lanspotter::agent
