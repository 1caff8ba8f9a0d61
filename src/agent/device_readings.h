#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanspotter {

// The seconds of an uptime as devices write it: plain seconds ("273900"), days ("3d"), days and
// hours:minutes ("3d 04:05", as feeders' "3 days 04:05" is stored), hours:minutes:seconds
// ("04:05:06", also after days) or hours:minutes ("04:05"). Nothing for any other text.
std::optional<std::int64_t> ParseUptimeSeconds(std::string_view text);

// Degrees Celsius from a temperature text: a decimal number ("41", "-3.5"), optionally
// followed by "C" or "°C" with or without a blank. Nothing for any other text.
std::optional<double> ParseCelsius(std::string_view text);

}  // namespace lanspotter
