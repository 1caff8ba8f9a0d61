#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/receiver.h"
#include "fleet/fleet_events.h"
#include "fleet/history_store.h"

namespace lanspotter {

// The sightings of a batch: every device that answered in it, with the time of its answer.
std::vector<DeviceSighting> Sightings(const DeviceChangeBatch& batch);

// Keeps a history of a registry on a thread of its own: once a second it takes the registry's
// changes, turns them into events and writes both to the store in one transaction, so that
// discovery never waits for the disk and a killed process loses at most the last second.
// When the store fails, the recorder says why once (TakeError) and records no more.
class HistoryRecorder {
 public:
  // Opens the store, on the recorder's thread: nullptr with why in `error` when it cannot.
  using StoreOpener = std::function<std::unique_ptr<HistoryStore>(std::string& error)>;

  // `registry` must outlive the recorder; `utcClock` gives Unix seconds (empty: the system's);
  // `rememberSeconds` as FleetEventTracker's, for a registry that drops silent devices.
  HistoryRecorder(DeviceRegistry& registry, std::unique_ptr<HistoryStore> store,
                  std::int64_t downAfterSeconds = kDefaultDownAfterSeconds,
                  SecondsClock utcClock = {}, std::int64_t rememberSeconds = 0);
  // The store is opened on the recorder's thread, so that a file locked by another program
  // (waited for up to the store's busy timeout) does not hold the caller; a failure is told as
  // a failing write is.
  HistoryRecorder(DeviceRegistry& registry, StoreOpener open,
                  std::int64_t downAfterSeconds = kDefaultDownAfterSeconds,
                  SecondsClock utcClock = {}, std::int64_t rememberSeconds = 0);
  // Writes what the registry has not told yet, then ends.
  ~HistoryRecorder();
  HistoryRecorder(const HistoryRecorder&) = delete;
  HistoryRecorder& operator=(const HistoryRecorder&) = delete;

  // The store's failure, once; empty otherwise. Any thread.
  std::string TakeError();

 private:
  void Run();
  // One write; false once the store failed.
  bool Record();

  DeviceRegistry& registry_;
  StoreOpener open_;
  std::unique_ptr<HistoryStore> store_;
  FleetEventTracker tracker_;
  SecondsClock utcClock_;
  SubscriberId feed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace lanspotter
