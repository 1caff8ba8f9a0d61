#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "fleet/fleet_event.h"
#include "fleet/presence_strip.h"

namespace lanspotter {

// The name the history knows a device by: its MAC address (DeviceMac) where it has one, so
// that the events of a moved device come with it, else its address.
std::string HistoryKey(const DeviceRecord& device);

// One device's history as the window shows it.
struct DeviceHistory {
  // Why the file could not be read; empty when it was.
  std::string error;
  // Newest first.
  std::vector<FleetEvent> events;
  // The last kStripHours hours up to `nowUtc`, oldest first.
  std::vector<HourPresence> strip;
};

// The Unix time at which hour `index` of a strip of `hours` up to `nowUtc` begins.
std::int64_t StripHourStart(std::int64_t nowUtc, std::size_t index, int hours = kStripHours);

// The strip in words, for those who cannot see it: "answering 150 h, silent 10 h, partly 3 h,
// unknown 5 h", the states it has, most hours first.
std::string StripSummary(const std::vector<HourPresence>& strip);

// Reads the events of the device named `key` (HistoryKey) from the history file at `path`.
DeviceHistory ReadDeviceHistory(const std::string& path, const std::string& key,
                                std::int64_t nowUtc);

}  // namespace lanspotter
