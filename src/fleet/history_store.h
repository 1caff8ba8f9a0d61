#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_event.h"

namespace lanspotter {

// The schema this program writes and reads (PRAGMA user_version). A file of a newer schema is
// refused, never rewritten.
inline constexpr int kHistorySchemaVersion = 1;
inline constexpr int kDefaultKeepDays = 90;
inline constexpr std::size_t kMaxEventsPerDevice = 10'000;

// A device's answer, for its first and last seen.
struct DeviceSighting {
  std::string ip;
  // As FleetEvent::mac: the device's key where it has one, so that a moved device stays one.
  std::string mac;
  std::string hostname;
  std::string deviceType;
  std::int64_t timeUtc = 0;
};

// A device as the history knows it.
struct HistoryDevice {
  std::string ip;
  std::string mac;
  std::string hostname;
  std::string deviceType;
  std::int64_t firstSeen = 0;
  std::int64_t lastSeen = 0;
};

struct HistoryQuery {
  // Events at or after this Unix time.
  std::int64_t since = 0;
  // Only the device with this address or MAC (any spelling), and the events of its address.
  std::optional<std::string> device;
};

// One SQLite file (WAL) that holds each device's first and last seen and every event. Each Write
// is one transaction. Not synchronised: one thread uses a store.
class HistoryStore {
 public:
  virtual ~HistoryStore() = default;

  // Opens the file for writing, creating it when it is missing. nullptr, with why in `error`,
  // when it is locked, not a database, read-only, of a newer schema or of another program.
  static std::unique_ptr<HistoryStore> OpenForWriting(const std::string& path, int keepDays,
                                                      std::string& error);
  // Opens an existing file for reading.
  static std::unique_ptr<HistoryStore> OpenForReading(const std::string& path, std::string& error);
  // False where this build has no history.
  static bool Available();

  // The sightings and events in one transaction; a device keeps its newest kMaxEventsPerDevice
  // events, and events older than the kept days go (checked at most once an hour, after `now`).
  virtual bool Write(const std::vector<DeviceSighting>& sightings,
                     const std::vector<FleetEvent>& events, std::int64_t nowUtc,
                     std::string& error) = 0;
  // The events that `query` asks for, oldest first.
  virtual std::optional<std::vector<FleetEvent>> Events(const HistoryQuery& query,
                                                        std::string& error) = 0;
  // The newest event before `beforeUtc` of the device with this address or MAC: how it stood
  // when a span of time began. None (an empty list) where it has none; one at most.
  virtual std::optional<std::vector<FleetEvent>> NewestEventBefore(const std::string& device,
                                                                   std::int64_t beforeUtc,
                                                                   std::string& error) = 0;
  virtual std::optional<std::vector<HistoryDevice>> Devices(std::string& error) = 0;
};

}  // namespace lanspotter
