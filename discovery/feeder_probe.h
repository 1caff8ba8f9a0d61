#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/receiver.h"

namespace lanspotter {

inline constexpr std::string_view kFeederDeviceType = "Fr24-Receiver";

// Largest page body a feeder may send; a larger one fails the request.
inline constexpr std::size_t kFeederBodyCap = 256 * 1024;

// std::regex recurses once per character it matches, so a long run of digits would overflow
// the stack: only this many leading characters of a text are searched.
inline constexpr std::size_t kFirstMatchInputLimit = 1024;

// The leftmost match of `pattern` in the first kFirstMatchInputLimit characters of `text`, or
// an empty text.
std::string FirstMatch(std::string_view text, const std::string& pattern);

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
