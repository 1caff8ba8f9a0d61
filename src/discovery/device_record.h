#pragma once

#include <cstdint>
#include <string>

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

  bool operator==(const DeviceRecord&) const = default;
};

}  // namespace lanspotter
