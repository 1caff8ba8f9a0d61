#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "discovery/device_feed.h"
#include "discovery/device_record.h"

namespace lanspotter {

// What one device may occupy: each text field a device reports is cut to this many bytes on its
// way in, silently, before a UTF-8 character that would be split.
inline constexpr std::size_t kMaxFieldLength = 256;
// The most devices the registry holds.
inline constexpr std::size_t kMaxReceivers = 65536;
// The most memory the records may take, as DeviceRegistry::StoredBytes estimates it. Long
// fields reach it first (about 12,500 devices); records with short fields reach the count first,
// so that the count's refusal text stays true. The window's table takes about three times as
// much again.
inline constexpr std::size_t kMaxRegistryBytes = 24u << 20;

// Seconds without a reply after which a device is silent: dropped at the next detection, or
// kept marked silent where the front end keeps silent devices. A device heard within them is
// never displaced by a new one.
inline constexpr std::int32_t kSilenceLimit = 21;

// Seconds of silence after which a device the window keeps silent is dropped all the same: a day.
inline constexpr std::int32_t kKeepSilentLimit = 24 * 60 * 60;

// What the expiry does with a device silent past its limit: drops it, or keeps it marked
// silent (DeviceRecord::Silent) until it has been silent for `keepSeconds`. Only a device heard
// in more than one PING round is kept: a sender heard once and never again is dropped as
// without the option. Each front end asks for its own: the window for a day with its option
// on, the agent for its --forget hours, the scanner never.
struct SilentDevices {
  // 0: silent devices are dropped.
  std::int32_t keepSeconds = 0;

  static const SilentDevices Drop;
  // The window's: a day.
  static const SilentDevices Keep;
  static constexpr SilentDevices KeepFor(std::int32_t seconds) { return SilentDevices{seconds}; }
  constexpr bool Keeps() const { return keepSeconds > 0; }
  constexpr bool operator==(const SilentDevices&) const = default;
};
inline constexpr SilentDevices SilentDevices::Drop{};
inline constexpr SilentDevices SilentDevices::Keep{kKeepSilentLimit};

// Seconds from `lastSeen` to `now`, both taken as 32-bit stamps: the difference wraps around,
// so that an age stays right when the clock crosses the end of the signed 32-bit range.
std::int32_t AgeSeconds(std::int64_t now, std::int32_t lastSeen);

// Local wall-clock seconds since 1970-01-01 00:00 of the same clock (not UTC): what LastSeen
// stamps and expiry count in.
using SecondsClock = std::function<std::int64_t()>;

// The registry of devices, keyed by IPAddress, in insertion order. Every operation is atomic
// with respect to the others: the listener thread merges while the GUI thread expires and syncs.
//
// When it is full (kMaxReceivers records or kMaxRegistryBytes), a new device takes the room of
// the longest-silent records that have been silent for more than kSilenceLimit seconds; they are
// removed, the new device is appended. A record heard within kSilenceLimit is never displaced:
// when no other record is left, the new device is refused, so that a flood of spoofed senders
// cannot push out a device that answers every round. A merge can thus remove records: an index
// is valid only until the next merge of a new device. Records kept silent give way before all
// others.
class DeviceRegistry {
 public:
  // `clock` stamps and ages the records; empty is the local wall clock (LocalClockSeconds).
  // `utcClock` stamps LastSeenUtc; empty is Unix time (UtcClockSeconds).
  explicit DeviceRegistry(SecondsClock clock = {}, SecondsClock utcClock = {});

  // The registry's clock: the seconds its stamps and ages count in.
  std::int64_t Now() const { return clock_(); }

  int FindReceiver(std::string_view ipAddress) const;
  bool Contains(std::string_view ipAddress) const;
  void DeleteReceiver(int index);
  // Drops the records silent for more than `maxSilence` seconds, or marks them silent when
  // `silent` keeps them (a change of the silent mark on the feed); kept ones go past
  // kKeepSilentLimit.
  void ExpireReceivers(std::int32_t maxSilence, SilentDevices silent = SilentDevices::Drop);
  // Drops every record marked silent; gives how many.
  std::size_t ForgetSilent();
  void MergeReceiver(DeviceRecord incoming);
  void DumpReceivers() const;
  // A PING round begins: a record heard in this one and an earlier one may be kept silent.
  void StartPingRound();

  std::size_t Count() const;
  // The estimated memory of all records (fields, record and index overhead).
  std::size_t Bytes() const;
  // The estimate for one record.
  static std::size_t StoredBytes(const DeviceRecord& receiver);
  std::vector<DeviceRecord> Snapshot() const;

  // The change feed. Each subscriber gets every change once, in batches it takes when it
  // likes; one that falls more than kMaxReceivers addresses behind gets a reset batch instead.
  // `notify` runs on the thread that made the first change after a taken batch, with no lock
  // held; it should only hand the news on (e.g. a queued call).
  SubscriberId Subscribe(FieldSet interest, DeviceChangeFeed::Notify notify = {});
  void Unsubscribe(SubscriberId id);
  // The subscriber's changes since its previous batch, coalesced per address, in the order of
  // their first change. A new subscriber's first batch is a reset.
  DeviceChangeBatch TakeChanges(SubscriberId id);

  // Empties the registry, as at program start; every subscriber gets a reset batch.
  void Reset();

 private:
  // Looks addresses up without building a std::string.
  struct AddressHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  struct Entry {
    DeviceRecord record;
    // The PING rounds of the first and the latest reply.
    std::uint64_t firstRound = 0;
    std::uint64_t answeredRound = 0;
    std::size_t bytes = 0;
    // Displaced: skipped by every reader until the next compaction.
    bool gone = false;
  };

  // The position in entries_, or -1.
  int FindLocked(std::string_view ipAddress) const;
  void MergeKnownLocked(Entry& entry, DeviceRecord& incoming, std::string& log);
  // Appends without looking for the address: only for one that is not there yet.
  void AddReceiverLocked(DeviceRecord receiver, std::size_t bytes);
  void ReindexLocked();
  // Drops displaced entries; positions change.
  void CompactLocked();
  bool FitsLocked(std::size_t extraRecords, std::size_t extraBytes) const;
  // Displaces silent records until `extraRecords` more records of `extraBytes` fit; false when
  // too few may give way.
  bool MakeRoomLocked(std::size_t extraRecords, std::size_t extraBytes, const std::string& newcomer,
                      std::string& log);
  // The position of the longest-silent record silent past kSilenceLimit, or -1.
  int NextCandidateLocked();
  bool MayGiveWayLocked(const Entry& entry, std::int64_t now) const;
  void DisplaceLocked(std::size_t position);
  std::vector<DeviceRecord> RecordsLocked() const;
  void ExpireLocked(std::int32_t maxSilence, SilentDevices silent);
  // Removes the live records that `drop` picks, each told to the feed with `cause`; gives how
  // many.
  std::size_t RemoveLocked(const std::function<bool(const DeviceRecord&)>& drop,
                           RemovalCause cause);
  void ResetLocked();
  // Runs the feed's due notifications; called with no lock held.
  static void NotifySubscribers(std::vector<std::shared_ptr<DeviceChangeFeed::Notify>> due);

  const SecondsClock clock_;
  const SecondsClock utcClock_;
  mutable std::mutex mutex_;
  // In insertion order, displaced entries included (at most a quarter of them).
  std::vector<Entry> entries_;
  std::size_t live_ = 0;
  std::size_t gone_ = 0;
  std::size_t bytes_ = 0;
  // Each address's entry: every reply looks its sender up, and a scan of a thousand records
  // costs more than the rest of the reply's handling.
  std::unordered_map<std::string, std::size_t, AddressHash, std::equal_to<>> index_;
  std::uint64_t round_ = 0;
  // Positions of the records that may give way, longest silent first, taken from the entries
  // when first needed (not per datagram): again after positions change, or once they are used
  // up and the clock has moved on, as records fall silent.
  std::vector<std::size_t> candidates_;
  std::size_t nextCandidate_ = 0;
  bool candidatesStale_ = true;
  std::int64_t candidatesTaken_ = 0;
  bool displacedLogged_ = false;
  DeviceChangeFeed feed_;
  // A full registry logs once per detection cycle, not once per reply.
  bool fullLogged_ = false;
};

// The text of one record in the registry dump.
std::string DumpLine(const DeviceRecord& receiver);

}  // namespace lanspotter
