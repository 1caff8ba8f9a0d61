#pragma once

#include <cstdint>
#include <string>

#include "discovery/device_values.h"

namespace lanspotter {

// One device that answered discovery. Texts are kept byte for byte as decoded.
struct DeviceRecord {
  std::int32_t LastSeen = 0;
  std::string DeviceType;
  std::string IPAddress;
  std::string Hostname;
  std::string SoftwareVersion;
  std::string MACAddress;
  std::string Uptime;
  std::string Temperature;
  // Kept although silent past the limit (where the front end keeps silent devices); cleared by
  // its next answer.
  bool Silent = false;
  // What the texts stand for, read by ReadValues when the reply is merged; the texts stay what
  // the table shows and the log writes.
  DeviceValues Values;
  // The latest answer in Unix time (UTC seconds), for everything that leaves the program;
  // LastSeen counts the local wall clock for the expiry and the dump.
  std::int64_t LastSeenUtc = 0;

  bool operator==(const DeviceRecord&) const = default;
};

// Reads Values from the record's texts.
void ReadValues(DeviceRecord& record);

}  // namespace lanspotter
