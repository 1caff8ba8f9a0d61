#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lanspotter {

class DeviceColumns;

// One device that answered discovery. Texts are kept byte for byte as decoded.
struct TReceiver {
  std::int32_t LastSeen = 0;
  std::string DeviceType;
  std::string IPAddress;
  std::string Hostname;
  std::string SoftwareVersion;
  std::string MACAddress;
  std::string Uptime;
  std::string Temperature;

  bool operator==(const TReceiver&) const = default;
};

// What one device may occupy: each text field a device reports is cut to this many bytes on its
// way in, silently, before a UTF-8 character that would be split.
inline constexpr std::size_t kMaxFieldLength = 256;
// The most devices the registry holds; a new device past it is not added.
inline constexpr std::size_t kMaxReceivers = 65536;

// Seconds from `lastSeen` to `now`, both taken as 32-bit stamps: the difference wraps around,
// so that an age stays right when the clock crosses the end of the signed 32-bit range.
std::int32_t AgeSeconds(std::int64_t now, std::int32_t lastSeen);

// Local wall-clock seconds since 1970-01-01 00:00 of the same clock (not UTC).
std::int64_t NowSeconds();

// Replaces the clock behind NowSeconds; nullptr restores the wall clock. For tests of expiry.
using SecondsSource = std::int64_t (*)();
void SetNowSecondsSource(SecondsSource source);

// The registry of devices, keyed by IPAddress, in insertion order. Every operation is atomic
// with respect to the others: the listener thread merges while the GUI thread expires and syncs.
class ReceiverRegistry {
 public:
  int FindReceiver(std::string_view ipAddress) const;
  void DeleteReceiver(int index);
  void ExpireReceivers(std::int32_t maxSilence);
  void MergeReceiver(TReceiver incoming);
  void DumpReceivers() const;

  std::size_t Count() const;
  std::vector<TReceiver> Snapshot() const;

  bool SyncNeeded() const;
  void SetSyncNeeded();
  // The columns the table shows: a change of Uptime or Temperature needs a sync only while its
  // column is shown. Until a table tells, both are hidden.
  void SetShownColumns(const DeviceColumns& columns);
  // When SyncNeeded is set: the records as they are now, and SyncNeeded cleared, in one step.
  std::optional<std::vector<TReceiver>> TakeForSync();

  // Empties the registry, sets SyncNeeded and hides the optional columns, as at program start.
  void Reset();

 private:
  // Looks addresses up without building a std::string.
  struct AddressHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  int FindLocked(std::string_view ipAddress) const;
  void TouchLocked(int index);
  void MergeKnownLocked(int index, TReceiver& incoming);
  // Appends without looking for the address: only for one that is not there yet.
  void AddReceiverLocked(TReceiver receiver);
  void ReindexLocked();
  // Whether a new device may be added; logs the first refusal of a detection cycle.
  bool RoomForNewLocked(const std::string& ipAddress, std::string& refusalLog);

  mutable std::mutex mutex_;
  std::vector<TReceiver> receivers_;
  // Each address's first record: every reply looks its sender up, and a scan of a thousand
  // records costs more than the rest of the reply's handling.
  std::unordered_map<std::string, std::size_t, AddressHash, std::equal_to<>> index_;
  bool syncNeeded_ = true;
  bool uptimeShown_ = false;
  bool temperatureShown_ = false;
  // A full registry logs once per detection cycle, not once per reply.
  bool fullLogged_ = false;
};

ReceiverRegistry& Receivers();

// The text of one record in the registry dump.
std::string DumpLine(const TReceiver& receiver);

}  // namespace lanspotter
