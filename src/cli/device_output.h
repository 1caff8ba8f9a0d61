#pragma once

#include <string>
#include <vector>

#include "cli/scan_options.h"
#include "discovery/device_changes.h"
#include "discovery/receiver.h"

namespace lanspotter::cli {

// Every text from a device is shown as TerminalText shows it, so that nothing a device sends
// acts on the terminal; JSON keeps the exact text in its own escapes.

// The devices as aligned columns under the window's captions; "Uptime" and "Temperature" only
// when a device has them.
std::string FormatTable(const std::vector<DeviceRecord>& devices);
// A header row and one row per device, quoted as RFC 4180 asks, lines ended by CR LF.
std::string FormatCsv(const std::vector<DeviceRecord>& devices);
// An array of objects, one per device, with every field.
std::string FormatJson(const std::vector<DeviceRecord>& devices);

// What --watch prints before its first change: the captions, or nothing for JSON Lines.
std::string FormatWatchHeader(OutputFormat format);
// One change as --watch prints it, line end included: the device's row with "+", "~" or "-" in
// front, or for json one object with the fields of FormatJson and "event" on a line of its own.
std::string FormatWatchLine(OutputFormat format, const DeviceChange& change);

}  // namespace lanspotter::cli
