#include "cli/watch_feed.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace lanspotter::cli {

namespace {

void Append(std::vector<DeviceChange>& out, std::vector<DeviceChange> lines) {
  out.insert(out.end(), std::make_move_iterator(lines.begin()),
             std::make_move_iterator(lines.end()));
}

}  // namespace

WatchFeed::WatchFeed(DeviceRegistry& registry, std::int64_t downAfterSeconds)
    : registry_(registry),
      watchFeed_(registry.Subscribe(kWatchedFields | FieldSet::Silent())),
      trackerFeed_(registry.Subscribe(kTrackerInterest)),
      tracker_(downAfterSeconds) {}

WatchFeed::~WatchFeed() {
  registry_.Unsubscribe(trackerFeed_);
  registry_.Unsubscribe(watchFeed_);
}

std::vector<DeviceChange> WatchFeed::Step(std::int64_t nowUtc) {
  std::vector<DeviceChange> changes = watched_.Apply(registry_.TakeChanges(watchFeed_));
  // Taken second, so that the tracker knows every address that the watch's changes name.
  const std::vector<FleetEvent> events =
      tracker_.Apply(registry_.TakeChanges(trackerFeed_), nowUtc);
  std::unordered_set<std::string> moving;
  for (const FleetEvent& event : events) {
    if (event.kind == FleetEventKind::Moved) {
      moving.insert(event.ip);
      moving.insert(event.from);
    }
  }
  std::vector<DeviceChange> out;
  for (DeviceChange& change : changes) {
    const std::string& address = change.Device.IPAddress;
    if (away_.contains(address)) {
      // Its device is told to be elsewhere: the silence there is no news, and a device of its
      // own answering there is the tracker's "appeared".
      if (change.Kind == DeviceChangeKind::Removed) {
        away_.erase(address);
      }
    } else if (parked_.contains(address) || moving.contains(address) ||
               tracker_.Undecided(address)) {
      Park(std::move(change));
    } else {
      out.push_back(std::move(change));
    }
  }
  Resolve(events, out);
  return out;
}

void WatchFeed::Park(DeviceChange change) {
  std::vector<DeviceChange>& lines = parked_[change.Device.IPAddress];
  // Of changes in a row the latest tells all: a device that changes with every datagram while
  // it waits does not pile them up.
  if (change.Kind == DeviceChangeKind::Changed && !lines.empty() &&
      lines.back().Kind != DeviceChangeKind::Removed) {
    lines.back().Device = std::move(change.Device);
    return;
  }
  lines.push_back(std::move(change));
}

void WatchFeed::Resolve(const std::vector<FleetEvent>& events, std::vector<DeviceChange>& out) {
  const auto take = [this](const std::string& address) {
    std::vector<DeviceChange> lines;
    if (const auto found = parked_.find(address); found != parked_.end()) {
      lines = std::move(found->second);
      parked_.erase(found);
    }
    return lines;
  };
  const auto isKind = [](DeviceChangeKind kind) {
    return [kind](const DeviceChange& change) { return change.Kind == kind; };
  };
  for (const FleetEvent& event : events) {
    if (event.kind == FleetEventKind::Moved) {
      // The old address's "-" is the move's, and so is the new one's "+".
      std::vector<DeviceChange> old = take(event.from);
      if (const auto removed =
              std::find_if(old.begin(), old.end(), isKind(DeviceChangeKind::Removed));
          removed != old.end()) {
        old.erase(removed);
      } else if (watched_.Find(event.from) != nullptr) {
        away_.insert(event.from);
      }
      Append(out, std::move(old));
      std::vector<DeviceChange> lines = take(event.ip);
      if (const auto added =
              std::find_if(lines.begin(), lines.end(), isKind(DeviceChangeKind::Added));
          added != lines.end()) {
        added->Kind = DeviceChangeKind::Changed;
        added->MovedFrom = event.from;
      } else if (const DeviceRecord* shown = watched_.Find(event.ip)) {
        lines.insert(lines.begin(), DeviceChange{DeviceChangeKind::Changed, *shown, 0, event.from});
      }
      Append(out, std::move(lines));
    } else if (event.kind == FleetEventKind::Appeared && away_.erase(event.ip) > 0) {
      if (const DeviceRecord* shown = watched_.Find(event.ip)) {
        out.push_back({DeviceChangeKind::Added, *shown});
      }
    }
  }
  for (auto it = parked_.begin(); it != parked_.end();) {
    if (tracker_.Undecided(it->first)) {
      ++it;
    } else {
      Append(out, std::move(it->second));
      it = parked_.erase(it);
    }
  }
}

}  // namespace lanspotter::cli
