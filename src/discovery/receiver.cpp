#include "discovery/receiver.h"

#include <algorithm>
#include <utility>

#include "diag/event_log.h"
#include "diag/local_time.h"

namespace lanspotter {

namespace {

// LastSeen keeps the low 32 bits of the clock's seconds.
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
void CapFields(DeviceRecord& r) {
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

DeviceRegistry::DeviceRegistry(SecondsClock clock, SecondsClock utcClock)
    : clock_(clock ? std::move(clock) : SecondsClock(LocalClockSeconds)),
      utcClock_(utcClock ? std::move(utcClock) : SecondsClock(UtcClockSeconds)) {}

int DeviceRegistry::FindLocked(std::string_view ipAddress) const {
  const auto found = index_.find(ipAddress);
  return found == index_.end() ? -1 : static_cast<int>(found->second);
}

std::size_t DeviceRegistry::StoredBytes(const DeviceRecord& r) {
  // An allocation's header and rounding, and the index node with its bucket.
  constexpr std::size_t kAllocation = 16;
  constexpr std::size_t kIndexNode = sizeof(std::string) + 3 * sizeof(void*) + kAllocation;
  static const std::size_t inlineCapacity = std::string().capacity();
  std::size_t bytes = sizeof(Entry) + kIndexNode;
  for (const std::string* field : {&r.DeviceType, &r.IPAddress, &r.Hostname, &r.SoftwareVersion,
                                   &r.MACAddress, &r.Uptime, &r.Temperature}) {
    if (field->capacity() > inlineCapacity) {
      bytes += field->capacity() + 1 + kAllocation;
    }
  }
  return bytes;
}

void DeviceRegistry::AddReceiverLocked(DeviceRecord receiver, std::size_t bytes) {
  index_.emplace(receiver.IPAddress, entries_.size());
  feed_.Added(receiver);
  entries_.push_back(Entry{std::move(receiver), round_, round_, bytes, false});
  ++live_;
  bytes_ += bytes;
}

// After a removal the records behind it moved up: the positions are counted again.
void DeviceRegistry::ReindexLocked() {
  index_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    index_.emplace(entries_[i].record.IPAddress, i);
  }
  candidatesStale_ = true;
}

void DeviceRegistry::CompactLocked() {
  if (gone_ == 0) {
    return;
  }
  std::erase_if(entries_, [](const Entry& e) { return e.gone; });
  gone_ = 0;
  ReindexLocked();
}

bool DeviceRegistry::FitsLocked(std::size_t extraRecords, std::size_t extraBytes) const {
  return live_ + extraRecords <= kMaxReceivers && bytes_ + extraBytes <= kMaxRegistryBytes;
}

bool DeviceRegistry::MayGiveWayLocked(const Entry& entry, std::int64_t now) const {
  return !entry.gone &&
         (entry.record.Silent || AgeSeconds(now, entry.record.LastSeen) > kSilenceLimit);
}

int DeviceRegistry::NextCandidateLocked() {
  const std::int64_t now = clock_();
  if (candidatesStale_ || (nextCandidate_ >= candidates_.size() && now != candidatesTaken_)) {
    candidatesStale_ = false;
    candidatesTaken_ = now;
    candidates_.clear();
    nextCandidate_ = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (MayGiveWayLocked(entries_[i], now)) {
        candidates_.push_back(i);
      }
    }
    // Kept silent ones first, then longest silent; among equals the older record.
    std::sort(candidates_.begin(), candidates_.end(), [&](std::size_t a, std::size_t b) {
      if (entries_[a].record.Silent != entries_[b].record.Silent) {
        return entries_[a].record.Silent;
      }
      const std::int32_t ageA = AgeSeconds(now, entries_[a].record.LastSeen);
      const std::int32_t ageB = AgeSeconds(now, entries_[b].record.LastSeen);
      return ageA != ageB ? ageA > ageB : a < b;
    });
  }
  // A candidate that answered since the list was taken keeps its place.
  while (nextCandidate_ < candidates_.size()) {
    const std::size_t position = candidates_[nextCandidate_++];
    if (MayGiveWayLocked(entries_[position], now)) {
      return static_cast<int>(position);
    }
  }
  return -1;
}

void DeviceRegistry::DisplaceLocked(std::size_t position) {
  Entry& entry = entries_[position];
  feed_.Removed(entry.record, RemovalCause::Displaced);
  index_.erase(entry.record.IPAddress);
  bytes_ -= entry.bytes;
  --live_;
  entry.record = DeviceRecord{};
  entry.bytes = 0;
  entry.gone = true;
  ++gone_;
}

bool DeviceRegistry::MakeRoomLocked(std::size_t extraRecords, std::size_t extraBytes,
                                    const std::string& newcomer, std::string& log) {
  while (!FitsLocked(extraRecords, extraBytes)) {
    const int position = NextCandidateLocked();
    if (position < 0) {
      return false;
    }
    if (!displacedLogged_) {
      displacedLogged_ = true;
      log = "registry full: " + entries_[static_cast<std::size_t>(position)].record.IPAddress +
            ", silent for more than " + std::to_string(kSilenceLimit) + " s, gave way to " +
            newcomer + " (further ones in this cycle are not logged)";
    }
    DisplaceLocked(static_cast<std::size_t>(position));
  }
  return true;
}

int DeviceRegistry::FindReceiver(std::string_view ipAddress) const {
  std::lock_guard lock(mutex_);
  const int position = FindLocked(ipAddress);
  if (position < 0 || gone_ == 0) {
    return position;
  }
  // Displaced entries do not count: the index is the record's place in Snapshot().
  return static_cast<int>(std::count_if(entries_.begin(), entries_.begin() + position,
                                        [](const Entry& e) { return !e.gone; }));
}

bool DeviceRegistry::Contains(std::string_view ipAddress) const {
  std::lock_guard lock(mutex_);
  return FindLocked(ipAddress) >= 0;
}

void DeviceRegistry::DeleteReceiver(int index) {
  std::vector<std::shared_ptr<DeviceChangeFeed::Notify>> due;
  {
    std::lock_guard lock(mutex_);
    CompactLocked();
    const auto position = entries_.begin() + index;
    feed_.Removed(position->record, RemovalCause::Deleted);
    bytes_ -= position->bytes;
    --live_;
    entries_.erase(position);
    ReindexLocked();
    due = feed_.TakeDueNotifications();
  }
  NotifySubscribers(std::move(due));
}

void DeviceRegistry::ExpireReceivers(std::int32_t maxSilence, SilentDevices silent) {
  std::vector<std::shared_ptr<DeviceChangeFeed::Notify>> due;
  {
    std::lock_guard lock(mutex_);
    ExpireLocked(maxSilence, silent);
    due = feed_.TakeDueNotifications();
  }
  NotifySubscribers(std::move(due));
}

std::size_t DeviceRegistry::ForgetSilent() {
  std::vector<std::shared_ptr<DeviceChangeFeed::Notify>> due;
  std::size_t forgotten = 0;
  {
    std::lock_guard lock(mutex_);
    forgotten = RemoveLocked([](const DeviceRecord& r) { return r.Silent; }, RemovalCause::Deleted);
    due = feed_.TakeDueNotifications();
  }
  NotifySubscribers(std::move(due));
  return forgotten;
}

void DeviceRegistry::ExpireLocked(std::int32_t maxSilence, SilentDevices silent) {
  fullLogged_ = false;
  // One clock reading for the whole pass: every record is judged against the same moment.
  const std::int64_t now = clock_();
  const std::int32_t dropAfter = std::max(maxSilence, silent.keepSeconds);
  // Heard in one round only: a spoofed one-shot sender looks like this; it is not kept.
  const auto kept = [](const Entry& e) { return e.answeredRound > e.firstRound; };
  if (silent.Keeps()) {
    for (Entry& e : entries_) {
      const std::int32_t age = AgeSeconds(now, e.record.LastSeen);
      if (!e.gone && !e.record.Silent && age > maxSilence && age <= dropAfter && kept(e)) {
        e.record.Silent = true;
        feed_.Changed(e.record, FieldSet::Silent());
      }
    }
  }
  // A record marked silent under a longer keep time goes once the present one is past.
  RemoveLocked(
      [&](const DeviceRecord& r) {
        const std::int32_t age = AgeSeconds(now, r.LastSeen);
        return age > dropAfter || (age > maxSilence && !r.Silent);
      },
      RemovalCause::Expired);
}

std::size_t DeviceRegistry::RemoveLocked(const std::function<bool(const DeviceRecord&)>& drop,
                                         RemovalCause cause) {
  const auto picked = [&](const Entry& e) { return !e.gone && drop(e.record); };
  const std::size_t removed =
      static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), picked));
  if (removed == 0 && gone_ == 0) {
    return 0;
  }
  std::erase_if(entries_, [&](const Entry& e) {
    if (!picked(e)) {
      return e.gone;
    }
    feed_.Removed(e.record, cause);
    bytes_ -= e.bytes;
    return true;
  });
  live_ -= removed;
  gone_ = 0;
  ReindexLocked();
  return removed;
}

void DeviceRegistry::StartPingRound() {
  std::lock_guard lock(mutex_);
  ++round_;
  candidatesStale_ = true;
  displacedLogged_ = false;
}

void DeviceRegistry::MergeReceiver(DeviceRecord incoming) {
  CapFields(incoming);
  // Read once here, outside the lock: every consumer takes the values from the record.
  ReadValues(incoming);
  // An answer is never silent.
  incoming.Silent = false;
  std::string log;
  std::vector<std::shared_ptr<DeviceChangeFeed::Notify>> due;
  {
    std::lock_guard lock(mutex_);
    const int position = FindLocked(incoming.IPAddress);
    if (position >= 0) {
      MergeKnownLocked(entries_[static_cast<std::size_t>(position)], incoming, log);
    } else {
      const std::size_t bytes = StoredBytes(incoming);
      if (MakeRoomLocked(1, bytes, incoming.IPAddress, log)) {
        incoming.LastSeen = Truncate32(clock_());
        incoming.LastSeenUtc = utcClock_();
        AddReceiverLocked(std::move(incoming), bytes);
        // Displaced entries are dropped at expiry; a flood between two expiries must not pile
        // them up.
        if (gone_ > kMaxReceivers / 4) {
          CompactLocked();
        }
      } else if (!fullLogged_) {
        fullLogged_ = true;
        // The limit that was reached: the count, or the bytes (long fields, far fewer devices).
        const std::string limit = live_ + 1 > kMaxReceivers
                                      ? std::to_string(kMaxReceivers) + " devices"
                                      : std::to_string(kMaxRegistryBytes >> 20) +
                                            " MiB of records in " + std::to_string(live_) +
                                            " devices";
        log = "registry full (" + limit + "), new devices are not added: " + incoming.IPAddress;
      }
    }
    due = feed_.TakeDueNotifications();
  }
  // Logged outside the lock, as the dump does.
  if (!log.empty()) {
    LogEvent(LogLevel::Warning, kRegistryTag, log);
  }
  NotifySubscribers(std::move(due));
}

void DeviceRegistry::MergeKnownLocked(Entry& entry, DeviceRecord& incoming, std::string& log) {
  const std::int32_t now = Truncate32(clock_());
  const std::int64_t utcNow = utcClock_();
  FieldSet changed = entry.record.LastSeen != now || entry.record.LastSeenUtc != utcNow
                         ? FieldSet::LastSeen()
                         : FieldSet();
  entry.record.LastSeen = now;
  entry.record.LastSeenUtc = utcNow;
  if (entry.record.Silent) {
    entry.record.Silent = false;
    changed |= FieldSet::Silent();
  }
  entry.answeredRound = round_;
  // A record grows only when others may give way; otherwise it keeps its texts.
  const std::size_t bytes = StoredBytes(incoming);
  if (bytes > entry.bytes && !MakeRoomLocked(0, bytes - entry.bytes, incoming.IPAddress, log)) {
    if (!changed.Empty()) {
      feed_.Changed(entry.record, changed);
    }
    return;
  }
  // Making room only marks entries as gone: `entry` stays where it is.
  DeviceRecord& record = entry.record;
  // Replaces a stored field by the incoming one; true when it changed.
  auto update = [](std::string& field, std::string& value) {
    if (field == value) {
      return false;
    }
    field = std::move(value);
    return true;
  };
  const std::pair<std::string DeviceRecord::*, DeviceField> fields[] = {
      {&DeviceRecord::DeviceType, DeviceField::DeviceType},
      {&DeviceRecord::Hostname, DeviceField::Hostname},
      {&DeviceRecord::SoftwareVersion, DeviceField::SoftwareVersion},
      {&DeviceRecord::MACAddress, DeviceField::MACAddress},
      {&DeviceRecord::Uptime, DeviceField::Uptime},
      {&DeviceRecord::Temperature, DeviceField::Temperature}};
  for (const auto& [member, field] : fields) {
    if (update(record.*member, incoming.*member)) {
      changed |= FieldSet{field};
    }
  }
  // Read from the texts the record now holds.
  record.Values = incoming.Values;
  if (!changed.Empty()) {
    feed_.Changed(record, changed);
  }
  const std::size_t stays = StoredBytes(record);
  bytes_ = bytes_ - entry.bytes + stays;
  entry.bytes = stays;
}

std::vector<DeviceRecord> DeviceRegistry::RecordsLocked() const {
  std::vector<DeviceRecord> records;
  records.reserve(live_);
  for (const Entry& e : entries_) {
    if (!e.gone) {
      records.push_back(e.record);
    }
  }
  return records;
}

std::string DumpLine(const DeviceRecord& r) {
  std::string line = std::to_string(r.LastSeen);
  for (const std::string* field : {&r.DeviceType, &r.IPAddress, &r.Hostname, &r.SoftwareVersion,
                                   &r.MACAddress, &r.Uptime, &r.Temperature}) {
    line.append(", ").append(*field);
  }
  line.append("\r\n");
  return line;
}

void DeviceRegistry::DumpReceivers() const {
  // Lines are built under the lock and logged after it: no lock is held while logging.
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex_);
    lines.reserve(live_ + 1);
    lines.push_back("Length: " + std::to_string(live_));
    for (const Entry& e : entries_) {
      if (!e.gone) {
        lines.push_back(DumpLine(e.record));
      }
    }
  }
  for (const std::string& line : lines) {
    LogEvent(LogLevel::Info, kDumpTag, line);
  }
}

std::size_t DeviceRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::size_t DeviceRegistry::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::vector<DeviceRecord> DeviceRegistry::Snapshot() const {
  std::lock_guard lock(mutex_);
  return RecordsLocked();
}

SubscriberId DeviceRegistry::Subscribe(FieldSet interest, DeviceChangeFeed::Notify notify) {
  std::lock_guard lock(mutex_);
  return feed_.Subscribe(interest, std::move(notify), kMaxReceivers);
}

void DeviceRegistry::Unsubscribe(SubscriberId id) {
  std::lock_guard lock(mutex_);
  feed_.Unsubscribe(id);
}

DeviceChangeBatch DeviceRegistry::TakeChanges(SubscriberId id) {
  std::lock_guard lock(mutex_);
  DeviceChangeFeed::Pending pending = feed_.Take(id);
  DeviceChangeBatch batch;
  if (pending.reset) {
    batch.Reset = true;
    batch.Snapshot = RecordsLocked();
    return batch;
  }
  batch.Changes = std::move(pending.changes);
  for (FeedChange& change : batch.Changes) {
    if (change.Kind != DeviceChangeKind::Removed) {
      // Still there: its removal would have been recorded.
      const int position = FindLocked(change.Device.IPAddress);
      change.Device = entries_[static_cast<std::size_t>(position)].record;
    }
  }
  return batch;
}

void DeviceRegistry::NotifySubscribers(std::vector<std::shared_ptr<DeviceChangeFeed::Notify>> due) {
  for (const auto& notify : due) {
    (*notify)();
  }
}

void DeviceRegistry::Reset() {
  std::vector<std::shared_ptr<DeviceChangeFeed::Notify>> due;
  {
    std::lock_guard lock(mutex_);
    ResetLocked();
    due = feed_.TakeDueNotifications();
  }
  NotifySubscribers(std::move(due));
}

void DeviceRegistry::ResetLocked() {
  entries_.clear();
  index_.clear();
  live_ = 0;
  gone_ = 0;
  bytes_ = 0;
  round_ = 0;
  candidates_.clear();
  candidatesStale_ = true;
  displacedLogged_ = false;
  fullLogged_ = false;
  feed_.ResetAll();
}

}  // namespace lanspotter
