#pragma once

#include <cstdint>
#include <string>

#include "fleet/fleet_event.h"

namespace lanspotter {

// A duration as its largest units, "45s", "2m 5s", "3h 0m", "2d 4h".
std::string DurationText(std::int64_t seconds);

// The changed fields of an event, "hostname: a -> b; software_version: 1.0 -> 1.1".
std::string ChangesText(const FleetEvent& event);

// What an event tells beyond its kind and device: "from 10.0.0.1" (moved), the changed fields,
// "silent for 2m 5s" (silent, back); empty for the others.
std::string EventDetails(const FleetEvent& event);

}  // namespace lanspotter
