#pragma once

#include <string>
#include <vector>

#include "cli/scan_options.h"
#include "discovery/device_changes.h"
#include "discovery/device_export.h"
#include "discovery/receiver.h"

namespace lanspotter::cli {

// Every text from a device is shown as TerminalText shows it, so that nothing a device sends
// acts on the terminal; JSON keeps the exact text in its own escapes.

// The devices as aligned columns under the window's captions; "Uptime" and "Temperature" only
// when a device has them.
std::string FormatTable(const std::vector<DeviceRecord>& devices);
// --format csv and --format json: the window saves its lists in the same forms.
using lanspotter::FormatCsv;
using lanspotter::FormatJson;

// What --watch prints before its first change: the captions, or nothing for JSON Lines.
std::string FormatWatchHeader(OutputFormat format);
// One change as --watch prints it, line end included: the device's row with "+", "~" or "-" in
// front, or for json one object with the fields of FormatJson and "event" on a line of its own.
// A move is a "~" row ending in "(moved from A)", "~ moved from A" in the CSV's event column,
// and "event":"moved" with "from":"A" in JSON.
std::string FormatWatchLine(OutputFormat format, const DeviceChange& change);

}  // namespace lanspotter::cli
