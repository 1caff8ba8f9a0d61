#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/device_columns.h"
#include "discovery/device_record.h"

namespace lanspotter {

// A set of record fields, by DeviceField, plus the time of the latest reply and the silent mark.
class FieldSet {
 public:
  constexpr FieldSet() = default;
  constexpr FieldSet(std::initializer_list<DeviceField> fields) {
    for (DeviceField field : fields) {
      bits_ |= Bit(field);
    }
  }
  static constexpr FieldSet All() { return FieldSet(0x1FF); }
  static constexpr FieldSet LastSeen() { return FieldSet(kLastSeenBit); }
  static constexpr FieldSet Silent() { return FieldSet(kSilentBit); }

  constexpr bool Has(DeviceField field) const { return (bits_ & Bit(field)) != 0; }
  constexpr bool HasLastSeen() const { return (bits_ & kLastSeenBit) != 0; }
  constexpr bool HasSilent() const { return (bits_ & kSilentBit) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr FieldSet operator|(FieldSet other) const { return FieldSet(bits_ | other.bits_); }
  constexpr FieldSet operator&(FieldSet other) const { return FieldSet(bits_ & other.bits_); }
  constexpr FieldSet& operator|=(FieldSet other) { return *this = *this | other; }
  constexpr bool operator==(const FieldSet&) const = default;

 private:
  static constexpr std::uint16_t kLastSeenBit = 0x80;
  static constexpr std::uint16_t kSilentBit = 0x100;
  constexpr explicit FieldSet(std::uint16_t bits) : bits_(bits) {}
  static constexpr std::uint16_t Bit(DeviceField field) {
    return static_cast<std::uint16_t>(1u << static_cast<unsigned>(field));
  }
  std::uint16_t bits_ = 0;
};

// The time of the latest reply is the field of the Last Seen column.
static_assert(FieldSet{DeviceField::LastSeen} == FieldSet::LastSeen());

// The fields in which `before` and `after` differ, the silent mark included (the address is the
// key and never does).
FieldSet DifferingFields(const DeviceRecord& before, const DeviceRecord& after);

enum class DeviceChangeKind { Added, Changed, Removed };
enum class RemovalCause { None, Expired, Displaced, Deleted };

// One address's change since the consumer's previous batch.
struct FeedChange {
  DeviceChangeKind Kind = DeviceChangeKind::Added;
  // Of a changed device: what changed; of an added one: every field.
  FieldSet Fields;
  RemovalCause Cause = RemovalCause::None;
  // As it is now; a removed device as it was last seen.
  DeviceRecord Device;

  bool operator==(const FeedChange&) const = default;
};

// What a consumer has not seen yet. A reset batch stands for "forget what you know": its
// snapshot is the registry as it is now, and no changes come with it.
struct DeviceChangeBatch {
  bool Reset = false;
  std::vector<DeviceRecord> Snapshot;
  std::vector<FeedChange> Changes;

  bool Empty() const { return !Reset && Changes.empty(); }
};

using SubscriberId = std::uint32_t;

// The pending changes of every subscriber of a registry, coalesced per address: added then
// changed is added, added then removed is nothing, removed then added is changed in the fields
// that differ. Not synchronised: the registry calls it under its own lock.
class DeviceChangeFeed {
 public:
  // Called, outside every lock, when a subscriber's first change since its last batch comes.
  using Notify = std::function<void()>;

  // A subscriber hears of a change only in the fields of `interest` (additions and removals
  // always); it starts with a reset batch.
  SubscriberId Subscribe(FieldSet interest, Notify notify, std::size_t limit);
  void Unsubscribe(SubscriberId id);

  void Added(const DeviceRecord& device);
  void Changed(const DeviceRecord& device, FieldSet fields);
  void Removed(const DeviceRecord& last, RemovalCause cause);
  // Every subscriber starts over from the snapshot.
  void ResetAll();

  struct Pending {
    bool reset = false;
    // In the order of their first change.
    std::vector<FeedChange> changes;
  };
  // The subscriber's pending changes, handed over and cleared. Added and changed entries carry
  // only their address: the registry fills in the records.
  Pending Take(SubscriberId id);

  // The notifications that became due since the last call; the caller runs them unlocked.
  std::vector<std::shared_ptr<Notify>> TakeDueNotifications();

 private:
  struct Subscriber {
    FieldSet interest;
    std::shared_ptr<Notify> notify;
    std::size_t limit = 0;
    bool reset = true;
    bool notified = false;
    std::vector<FeedChange> changes;
    // The entry of each address with a change pending; entries coalesced away have none.
    std::unordered_map<std::string, std::size_t> positions;
  };

  void Record(Subscriber& s, const DeviceRecord& device, DeviceChangeKind kind, FieldSet fields,
              RemovalCause cause);
  void Due(Subscriber& s);

  std::unordered_map<SubscriberId, Subscriber> subscribers_;
  SubscriberId nextId_ = 1;
  std::vector<std::shared_ptr<Notify>> due_;
};

}  // namespace lanspotter
