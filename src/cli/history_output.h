#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/scan_options.h"
#include "fleet/fleet_event.h"

namespace lanspotter::cli {

// The history's events as the scanner prints them: a table with a header, CSV with a header (CR
// LF), or JSON Lines, one object per event with "event", "time" (ISO 8601 UTC), "ip", "mac",
// "hostname", "device_type", and "from", "silent_for" and "changed" where they apply.
std::string FormatHistoryHeader(OutputFormat format);
std::string FormatHistoryLine(OutputFormat format, const FleetEvent& event);
// One event as an object of the JSON form: every text valid UTF-8.
nlohmann::ordered_json HistoryEventJson(const FleetEvent& event);

}  // namespace lanspotter::cli
