#pragma once

#include <string>
#include <vector>

#include "discovery/receiver.h"

namespace lanspotter::cli {

// The devices as aligned columns under the window's captions; "Uptime" and "Temperature" only
// when a device has them.
std::string FormatTable(const std::vector<TReceiver>& devices);
// A header row and one row per device, quoted as RFC 4180 asks, lines ended by CR LF.
std::string FormatCsv(const std::vector<TReceiver>& devices);
// An array of objects, one per device, with every field.
std::string FormatJson(const std::vector<TReceiver>& devices);

}  // namespace lanspotter::cli
