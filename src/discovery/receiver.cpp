#include "discovery/receiver.h"

#include <algorithm>
#include <atomic>

#include "diag/event_log.h"
#include "diag/local_time.h"
#include "discovery/device_columns.h"

namespace lanspotter {

namespace {

std::atomic<SecondsSource> gSecondsSource{nullptr};

// LastSeen keeps the low 32 bits of NowSeconds.
std::int32_t Truncate32(std::int64_t seconds) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds & 0xFFFFFFFF));
}

constexpr std::string_view kDumpTag = "Dump";
constexpr std::string_view kRegistryTag = "Receivers";

// Where to cut `text` to at most `limit` bytes: not inside a UTF-8 sequence, whose half would
// turn the whole field into mojibake. Bytes that are no UTF-8 are cut where they are.
std::size_t CutPoint(const std::string& text, std::size_t limit) {
  const auto continuation = [&](std::size_t i) {
    return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
  };
  if (limit >= text.size() || !continuation(limit)) {
    return limit;
  }
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && continuation(lead - 1)) {
    --lead;
  }
  if (lead == 0) {
    return limit;
  }
  const auto first = static_cast<unsigned char>(text[lead - 1]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  return length > 1 && limit - (lead - 1) < length ? lead - 1 : limit;
}

// The one place where the length of what a device reported is bounded. The address is the
// sender's, given by the network layer, and stays whole: it is the key.
void CapFields(TReceiver& r) {
  for (std::string* field :
       {&r.DeviceType, &r.Hostname, &r.SoftwareVersion, &r.MACAddress, &r.Uptime, &r.Temperature}) {
    if (field->size() > kMaxFieldLength) {
      field->resize(CutPoint(*field, kMaxFieldLength));
      field->shrink_to_fit();
    }
  }
}

}  // namespace

std::int32_t AgeSeconds(std::int64_t now, std::int32_t lastSeen) {
  const std::uint32_t difference =
      static_cast<std::uint32_t>(Truncate32(now)) - static_cast<std::uint32_t>(lastSeen);
  return static_cast<std::int32_t>(difference);
}

std::int64_t NowSeconds() {
  SecondsSource source = gSecondsSource.load();
  return source ? source() : LocalClockSeconds();
}

void SetNowSecondsSource(SecondsSource source) {
  gSecondsSource.store(source);
}

int ReceiverRegistry::FindLocked(std::string_view ipAddress) const {
  const auto found = index_.find(ipAddress);
  return found == index_.end() ? -1 : static_cast<int>(found->second);
}

void ReceiverRegistry::AddReceiverLocked(TReceiver receiver) {
  index_.emplace(receiver.IPAddress, receivers_.size());
  receivers_.push_back(std::move(receiver));
  syncNeeded_ = true;
}

// After a removal the records behind it moved up: the positions are counted again.
void ReceiverRegistry::ReindexLocked() {
  index_.clear();
  for (std::size_t i = 0; i < receivers_.size(); ++i) {
    index_.emplace(receivers_[i].IPAddress, i);
  }
}

void ReceiverRegistry::TouchLocked(int index) {
  receivers_[static_cast<std::size_t>(index)].LastSeen = Truncate32(NowSeconds());
}

int ReceiverRegistry::FindReceiver(std::string_view ipAddress) const {
  std::lock_guard lock(mutex_);
  return FindLocked(ipAddress);
}

void ReceiverRegistry::DeleteReceiver(int index) {
  std::lock_guard lock(mutex_);
  receivers_.erase(receivers_.begin() + index);
  ReindexLocked();
}

void ReceiverRegistry::ExpireReceivers(std::int32_t maxSilence) {
  std::lock_guard lock(mutex_);
  fullLogged_ = false;
  // One clock reading for the whole pass: every record is judged against the same moment.
  const std::int64_t now = NowSeconds();
  const auto silent = [&](const TReceiver& r) { return AgeSeconds(now, r.LastSeen) > maxSilence; };
  const auto kept = std::remove_if(receivers_.begin(), receivers_.end(), silent);
  if (kept == receivers_.end()) {
    return;
  }
  receivers_.erase(kept, receivers_.end());
  syncNeeded_ = true;
  ReindexLocked();
}

bool ReceiverRegistry::RoomForNewLocked(const std::string& ipAddress, std::string& refusalLog) {
  if (receivers_.size() < kMaxReceivers) {
    return true;
  }
  if (!fullLogged_) {
    fullLogged_ = true;
    refusalLog = "registry full (" + std::to_string(kMaxReceivers) +
                 " devices), new devices are not added: " + ipAddress;
  }
  return false;
}

void ReceiverRegistry::MergeReceiver(TReceiver incoming) {
  CapFields(incoming);
  std::string refusalLog;
  {
    std::lock_guard lock(mutex_);
    const int index = FindLocked(incoming.IPAddress);
    if (index >= 0) {
      MergeKnownLocked(index, incoming);
      return;
    }
    if (RoomForNewLocked(incoming.IPAddress, refusalLog)) {
      incoming.LastSeen = Truncate32(NowSeconds());
      AddReceiverLocked(std::move(incoming));
      return;
    }
  }
  // Logged outside the lock, as the dump does.
  if (!refusalLog.empty()) {
    LogEvent(LogLevel::Warning, kRegistryTag, refusalLog);
  }
}

void ReceiverRegistry::MergeKnownLocked(int index, TReceiver& incoming) {
  TouchLocked(index);
  TReceiver& stored = receivers_[static_cast<std::size_t>(index)];
  // Replaces a stored field by the incoming one; true when it changed.
  auto update = [](std::string& field, std::string& value) {
    if (field == value) {
      return false;
    }
    field = std::move(value);
    return true;
  };
  if (update(stored.DeviceType, incoming.DeviceType)) {
    syncNeeded_ = true;
  }
  if (update(stored.Hostname, incoming.Hostname)) {
    syncNeeded_ = true;
  }
  if (update(stored.SoftwareVersion, incoming.SoftwareVersion)) {
    syncNeeded_ = true;
  }
  if (update(stored.MACAddress, incoming.MACAddress)) {
    syncNeeded_ = true;
  }
  // Hidden columns need no redraw.
  if (update(stored.Uptime, incoming.Uptime) && uptimeShown_) {
    syncNeeded_ = true;
  }
  if (update(stored.Temperature, incoming.Temperature) && temperatureShown_) {
    syncNeeded_ = true;
  }
}

std::string DumpLine(const TReceiver& r) {
  std::string line = std::to_string(r.LastSeen);
  for (const std::string* field : {&r.DeviceType, &r.IPAddress, &r.Hostname, &r.SoftwareVersion,
                                   &r.MACAddress, &r.Uptime, &r.Temperature}) {
    line.append(", ").append(*field);
  }
  line.append("\r\n");
  return line;
}

void ReceiverRegistry::DumpReceivers() const {
  // Lines are built under the lock and logged after it: no lock is held while logging.
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    lines.reserve(receivers_.size() + 1);
    lines.push_back("Length: " + std::to_string(receivers_.size()));
    for (const TReceiver& r : receivers_) {
      lines.push_back(DumpLine(r));
    }
  }
  for (const std::string& line : lines) {
    LogEvent(LogLevel::Info, kDumpTag, line);
  }
}

std::size_t ReceiverRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return receivers_.size();
}

std::vector<TReceiver> ReceiverRegistry::Snapshot() const {
  std::lock_guard lock(mutex_);
  return receivers_;
}

bool ReceiverRegistry::SyncNeeded() const {
  std::lock_guard lock(mutex_);
  return syncNeeded_;
}

void ReceiverRegistry::SetSyncNeeded() {
  std::lock_guard lock(mutex_);
  syncNeeded_ = true;
}

void ReceiverRegistry::SetShownColumns(const DeviceColumns& columns) {
  std::lock_guard lock(mutex_);
  uptimeShown_ = columns.Shows(DeviceField::Uptime);
  temperatureShown_ = columns.Shows(DeviceField::Temperature);
}

std::optional<std::vector<TReceiver>> ReceiverRegistry::TakeForSync() {
  std::lock_guard lock(mutex_);
  if (!syncNeeded_) {
    return std::nullopt;
  }
  syncNeeded_ = false;
  return receivers_;
}

void ReceiverRegistry::Reset() {
  std::lock_guard lock(mutex_);
  receivers_.clear();
  index_.clear();
  syncNeeded_ = true;
  uptimeShown_ = false;
  temperatureShown_ = false;
  fullLogged_ = false;
}

ReceiverRegistry& Receivers() {
  static ReceiverRegistry registry;
  return registry;
}

}  // namespace lanspotter
