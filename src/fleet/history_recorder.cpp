#include "fleet/history_recorder.h"

#include <chrono>
#include <utility>

#include "diag/local_time.h"

namespace lanspotter {

namespace {

constexpr std::chrono::seconds kWriteInterval(1);

DeviceSighting Sighting(const DeviceRecord& record) {
  return DeviceSighting{record.IPAddress, DeviceMac(record), record.Hostname, record.DeviceType,
                        record.LastSeenUtc};
}

}  // namespace

std::vector<DeviceSighting> Sightings(const DeviceChangeBatch& batch) {
  std::vector<DeviceSighting> sightings;
  for (const DeviceRecord& record : batch.Snapshot) {
    sightings.push_back(Sighting(record));
  }
  for (const FeedChange& change : batch.Changes) {
    if (change.Kind == DeviceChangeKind::Added ||
        (change.Kind == DeviceChangeKind::Changed && change.Fields.HasLastSeen())) {
      sightings.push_back(Sighting(change.Device));
    }
  }
  return sightings;
}

HistoryRecorder::HistoryRecorder(DeviceRegistry& registry, std::unique_ptr<HistoryStore> store,
                                 std::int64_t downAfterSeconds, SecondsClock utcClock,
                                 std::int64_t rememberSeconds)
    : HistoryRecorder(
          registry,
          // Shared: the function must be copyable, and is called once.
          [held = std::make_shared<std::unique_ptr<HistoryStore>>(std::move(store))](std::string&) {
            return std::move(*held);
          },
          downAfterSeconds, std::move(utcClock), rememberSeconds) {}

HistoryRecorder::HistoryRecorder(DeviceRegistry& registry, StoreOpener open,
                                 std::int64_t downAfterSeconds, SecondsClock utcClock,
                                 std::int64_t rememberSeconds)
    : registry_(registry),
      open_(std::move(open)),
      tracker_(downAfterSeconds, rememberSeconds),
      utcClock_(utcClock ? std::move(utcClock) : SecondsClock(UtcClockSeconds)),
      feed_(registry.Subscribe(kTrackerInterest)),
      thread_([this] { Run(); }) {}

HistoryRecorder::~HistoryRecorder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
  registry_.Unsubscribe(feed_);
}

std::string HistoryRecorder::TakeError() {
  std::lock_guard lock(mutex_);
  return std::exchange(error_, {});
}

void HistoryRecorder::Run() {
  std::string error;
  store_ = open_(error);
  if (store_ == nullptr) {
    std::lock_guard lock(mutex_);
    error_ = error;
    return;
  }
  for (;;) {
    bool stopping = false;
    {
      std::unique_lock lock(mutex_);
      stopping = wake_.wait_for(lock, kWriteInterval, [this] { return stopping_; });
    }
    if (!Record() || stopping) {
      return;
    }
  }
}

bool HistoryRecorder::Record() {
  const DeviceChangeBatch batch = registry_.TakeChanges(feed_);
  const std::int64_t now = utcClock_();
  const std::vector<FleetEvent> events = tracker_.Apply(batch, now);
  std::string error;
  if (store_->Write(Sightings(batch), events, now, error)) {
    return true;
  }
  store_.reset();
  std::lock_guard lock(mutex_);
  error_ = error;
  return false;
}

}  // namespace lanspotter
