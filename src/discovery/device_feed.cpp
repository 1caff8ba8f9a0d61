#include "discovery/device_feed.h"

#include <utility>

namespace lanspotter {

FieldSet DifferingFields(const DeviceRecord& before, const DeviceRecord& after) {
  FieldSet fields;
  for (DeviceField field :
       {DeviceField::DeviceType, DeviceField::Hostname, DeviceField::SoftwareVersion,
        DeviceField::MACAddress, DeviceField::Uptime, DeviceField::Temperature}) {
    if (FieldText(before, field) != FieldText(after, field)) {
      fields |= FieldSet{field};
    }
  }
  if (before.LastSeen != after.LastSeen || before.LastSeenUtc != after.LastSeenUtc) {
    fields |= FieldSet::LastSeen();
  }
  if (before.Silent != after.Silent) {
    fields |= FieldSet::Silent();
  }
  return fields;
}

SubscriberId DeviceChangeFeed::Subscribe(FieldSet interest, Notify notify, std::size_t limit) {
  const SubscriberId id = nextId_++;
  Subscriber& s = subscribers_[id];
  s.interest = interest;
  if (notify) {
    s.notify = std::make_shared<Notify>(std::move(notify));
  }
  s.limit = limit;
  return id;
}

void DeviceChangeFeed::Unsubscribe(SubscriberId id) {
  subscribers_.erase(id);
}

void DeviceChangeFeed::Due(Subscriber& s) {
  if (!s.notified && s.notify) {
    s.notified = true;
    due_.push_back(s.notify);
  }
}

void DeviceChangeFeed::Record(Subscriber& s, const DeviceRecord& device, DeviceChangeKind kind,
                              FieldSet fields, RemovalCause cause) {
  if (s.reset) {
    return;
  }
  if (kind == DeviceChangeKind::Changed) {
    fields = fields & s.interest;
    if (fields.Empty()) {
      return;
    }
  }
  const auto found = s.positions.find(device.IPAddress);
  if (found == s.positions.end()) {
    FeedChange change{kind, {}, cause, {}};
    if (kind != DeviceChangeKind::Removed) {
      change.Fields = kind == DeviceChangeKind::Changed ? fields : FieldSet::All();
    }
    if (kind == DeviceChangeKind::Removed) {
      change.Device = device;
    } else {
      // The record is read when the batch is taken: it may change again before.
      change.Device.IPAddress = device.IPAddress;
    }
    s.positions.emplace(device.IPAddress, s.changes.size());
    s.changes.push_back(std::move(change));
    // Coalesced entries stay in place until the batch is taken: count them too.
    if (s.positions.size() > s.limit || s.changes.size() > 2 * s.limit) {
      s.reset = true;
      s.changes.clear();
      s.positions.clear();
    }
    Due(s);
    return;
  }
  FeedChange& pending = s.changes[found->second];
  const auto drop = [&] {
    pending.Fields = {};
    s.positions.erase(found);
  };
  switch (pending.Kind) {
    case DeviceChangeKind::Added:
      // The subscriber has not seen it: it reads the record as it is when taken, or never.
      if (kind == DeviceChangeKind::Removed) {
        drop();
      }
      break;
    case DeviceChangeKind::Changed:
      if (kind == DeviceChangeKind::Removed) {
        pending = FeedChange{kind, {}, cause, device};
      } else {
        pending.Fields |= kind == DeviceChangeKind::Changed ? fields : FieldSet::All();
      }
      break;
    case DeviceChangeKind::Removed:
      if (kind == DeviceChangeKind::Added) {
        // Back before the subscriber heard it was gone: a change of what differs, if anything.
        const FieldSet differing = DifferingFields(pending.Device, device) & s.interest;
        if (differing.Empty()) {
          drop();
        } else {
          pending = FeedChange{DeviceChangeKind::Changed, differing, RemovalCause::None, {}};
          pending.Device.IPAddress = device.IPAddress;
        }
      }
      break;
  }
}

void DeviceChangeFeed::Added(const DeviceRecord& device) {
  for (auto& [id, s] : subscribers_) {
    Record(s, device, DeviceChangeKind::Added, FieldSet::All(), RemovalCause::None);
  }
}

void DeviceChangeFeed::Changed(const DeviceRecord& device, FieldSet fields) {
  for (auto& [id, s] : subscribers_) {
    Record(s, device, DeviceChangeKind::Changed, fields, RemovalCause::None);
  }
}

void DeviceChangeFeed::Removed(const DeviceRecord& last, RemovalCause cause) {
  for (auto& [id, s] : subscribers_) {
    Record(s, last, DeviceChangeKind::Removed, {}, cause);
  }
}

void DeviceChangeFeed::ResetAll() {
  for (auto& [id, s] : subscribers_) {
    s.reset = true;
    s.changes.clear();
    s.positions.clear();
    Due(s);
  }
}

DeviceChangeFeed::Pending DeviceChangeFeed::Take(SubscriberId id) {
  Pending pending;
  const auto found = subscribers_.find(id);
  if (found == subscribers_.end()) {
    return pending;
  }
  Subscriber& s = found->second;
  pending.reset = s.reset;
  pending.changes.reserve(s.positions.size());
  for (FeedChange& change : s.changes) {
    // An entry coalesced away has no fields left and no place in the index.
    const auto at = s.positions.find(change.Device.IPAddress);
    if (at != s.positions.end() && &s.changes[at->second] == &change) {
      pending.changes.push_back(std::move(change));
    }
  }
  s.reset = false;
  s.notified = false;
  s.changes.clear();
  s.positions.clear();
  return pending;
}

std::vector<std::shared_ptr<DeviceChangeFeed::Notify>> DeviceChangeFeed::TakeDueNotifications() {
  return std::exchange(due_, {});
}

}  // namespace lanspotter
