#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/fleet_event.h"

namespace lanspotter {

// One hour of a device's recent past: whether it answered all of the hour, none of it, part of
// it, or whether nothing is known of it.
enum class HourPresence : std::uint8_t { Unknown, Answering, Silent, Partly };

inline constexpr int kStripHours = 7 * 24;

// The device's last `hours` whole UTC hours, oldest first; the last one holds `nowUtc` and counts
// up to it. `events` are one device's, oldest first. Before its first event a device's state is
// unknown, except what the event itself tells: a "silent" or "back" says how long the device
// had been silent, so that time counts as silent. After its last event a device keeps its state.
std::vector<HourPresence> PresenceStrip(const std::vector<FleetEvent>& events, std::int64_t nowUtc,
                                        int hours = kStripHours);

// Where that strip begins: the Unix time of its first hour's start.
std::int64_t PresenceStripStart(std::int64_t nowUtc, int hours = kStripHours);

// "answering", "silent", "partly", "unknown".
std::string_view PresenceName(HourPresence presence);

// The strip as one letter per hour ('a', 's', 'p', '-'), compact enough for a page to fetch.
std::string PresenceLetters(const std::vector<HourPresence>& strip);

}  // namespace lanspotter
