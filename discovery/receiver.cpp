#include "discovery/receiver.h"

#include <atomic>

#include "config/options.h"
#include "diag/event_log.h"
#include "diag/local_time.h"

namespace lanspotter {

namespace {

std::atomic<SecondsSource> gSecondsSource{nullptr};

// LastSeen keeps the low 32 bits of NowSeconds.
std::int32_t Truncate32(std::int64_t seconds) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds & 0xFFFFFFFF));
}

constexpr std::string_view kDumpTag = "Dump";

}  // namespace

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

void ReceiverRegistry::AppendLocked(TReceiver receiver) {
  // emplace keeps an address's first record when AddReceiver adds another.
  index_.emplace(receiver.IPAddress, receivers_.size());
  receivers_.push_back(std::move(receiver));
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

void ReceiverRegistry::AddReceiver(TReceiver receiver) {
  std::lock_guard lock(mutex_);
  AppendLocked(std::move(receiver));
  syncNeeded_ = true;
}

void ReceiverRegistry::DeleteReceiver(int index) {
  std::lock_guard lock(mutex_);
  receivers_.erase(receivers_.begin() + index);
  ReindexLocked();
}

void ReceiverRegistry::TouchReceiver(int index) {
  std::lock_guard lock(mutex_);
  TouchLocked(index);
}

void ReceiverRegistry::ExpireReceivers(std::int32_t maxSilence) {
  std::lock_guard lock(mutex_);
  bool removed = false;
  for (int i = static_cast<int>(receivers_.size()) - 1; i >= 0; --i) {
    const std::int64_t age =
        NowSeconds() - static_cast<std::int64_t>(receivers_[static_cast<std::size_t>(i)].LastSeen);
    if (age > static_cast<std::int64_t>(maxSilence)) {
      receivers_.erase(receivers_.begin() + i);
      removed = true;
      syncNeeded_ = true;
    }
  }
  if (removed) {
    ReindexLocked();
  }
}

void ReceiverRegistry::MergeReceiver(TReceiver incoming) {
  std::lock_guard lock(mutex_);
  const int index = FindLocked(incoming.IPAddress);
  if (index < 0) {
    incoming.LastSeen = Truncate32(NowSeconds());
    AppendLocked(std::move(incoming));
    syncNeeded_ = true;
    return;
  }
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
  if (update(stored.Uptime, incoming.Uptime) && CfgColUp.load()) {
    syncNeeded_ = true;
  }
  if (update(stored.Temperature, incoming.Temperature) && CfgColTemp.load()) {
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
}

ReceiverRegistry& Receivers() {
  static ReceiverRegistry registry;
  return registry;
}

}  // namespace lanspotter
