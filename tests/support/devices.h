#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "discovery/receiver.h"

namespace lanspotter::test {

// A device record with every field filled, its values read as a merge reads them; a case names
// the fields it is about and leaves the rest. LastSeen stays 0: the registry stamps its own time
// on a merge.
inline DeviceRecord Device(std::string ip, std::string type = "RX", std::string host = "host",
                           std::string version = "1.0", std::string mac = "AA:BB",
                           std::string uptime = "1d", std::string temperature = "40") {
  DeviceRecord r;
  r.DeviceType = std::move(type);
  r.IPAddress = std::move(ip);
  r.Hostname = std::move(host);
  r.SoftwareVersion = std::move(version);
  r.MACAddress = std::move(mac);
  r.Uptime = std::move(uptime);
  r.Temperature = std::move(temperature);
  ReadValues(r);
  return r;
}

// The registry's record of `address`, if it holds one.
inline std::optional<DeviceRecord> FindDevice(const DeviceRegistry& registry,
                                              std::string_view address) {
  for (DeviceRecord& r : registry.Snapshot()) {
    if (r.IPAddress == address) {
      return std::move(r);
    }
  }
  return std::nullopt;
}

}  // namespace lanspotter::test
