#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/first_match.h"
#include "discovery/receiver.h"

namespace lanspotter {

inline constexpr std::string_view kFeederDeviceType = "Fr24-Receiver";

// Largest page body a feeder may send; a larger one fails the request.
inline constexpr std::size_t kFeederBodyCap = 256 * 1024;

// Takes the lines of "/status.php": exactly three make `sender` a feeder, with its MAC address
// (line 0) and version (line 1) in `receiver`. Returns whether they did.
bool AcceptStatusLines(const std::vector<std::string>& lines, const std::string& sender,
                       TReceiver& receiver);

// Applies the TEMPERATURE, UPTIME and F/W VERSION tests to one line of "/index.php".
void ScanIndexLine(const std::string& line, TReceiver& receiver);

// The feeders' HTTP port: 80. Tests serve the pages on a free port of their own instead;
// 0 restores 80.
void SetFeederHttpPortForTesting(std::uint16_t port);

}  // namespace lanspotter
