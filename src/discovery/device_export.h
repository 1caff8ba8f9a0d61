#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "discovery/receiver.h"

namespace lanspotter {

// The device lists that leave the program as files or on standard output: the scanner prints
// them, the window saves them. Every text from a device is shown as TerminalText shows it, so
// that nothing a device sends acts on a terminal or a spreadsheet; JSON keeps the exact text in
// its own escapes.

struct ExportColumn {
  const char* Caption;
  std::string DeviceRecord::*Field;
};

// Every field of a device in the order of the window's columns, Uptime and Temperature last.
inline constexpr std::array<ExportColumn, 7> kExportColumns{{
    {"Device Type", &DeviceRecord::DeviceType},
    {"IP-Address", &DeviceRecord::IPAddress},
    {"Hostname", &DeviceRecord::Hostname},
    {"Software-Version", &DeviceRecord::SoftwareVersion},
    {"MAC-Address", &DeviceRecord::MACAddress},
    {"Uptime", &DeviceRecord::Uptime},
    {"Temperature", &DeviceRecord::Temperature},
}};

// "Last Seen" is the latest answer in Unix time (UTC seconds), whatever the zone.

// One field of a CSV line as every list writes it: terminal-safe, with a leading apostrophe
// where a spreadsheet would take it for a formula, quoted where it holds , " or a line break.
std::string CsvField(const std::string& bytes);

// The CSV header line and one device's line, quoted as RFC 4180 asks, ended by CR LF.
std::string CsvHeaderLine();
std::string CsvDeviceLine(const DeviceRecord& device);

// One device as a JSON object with every field, "LastSeenUtc" as ISO 8601 beside "LastSeen", and
// "UptimeSeconds" and "TemperatureCelsius" (null where the text gives none).
nlohmann::ordered_json JsonDevice(const DeviceRecord& device);

// Whether a list says of each device that it has fallen silent: the window's saved list does
// while it keeps silent devices, as a last field "Silent" (CSV "yes"/"no", JSON true/false).
enum class SilentField { Omitted, Written };

// A header row and one row per device, in the order given.
std::string FormatCsv(const std::vector<DeviceRecord>& devices,
                      SilentField silent = SilentField::Omitted);
// An array of objects, one per device, in the order given.
std::string FormatJson(const std::vector<DeviceRecord>& devices,
                       SilentField silent = SilentField::Omitted);

}  // namespace lanspotter
