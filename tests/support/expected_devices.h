#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lanspotter::test {

struct ExpectedDevice {
  std::string ip, type, host, version, mac, uptime, temperature;
};

// Checks that the scanner's JSON list holds exactly these devices, each with these fields.
inline void ExpectDevices(const nlohmann::json& devices,
                          const std::vector<ExpectedDevice>& expected) {
  ASSERT_EQ(devices.size(), expected.size()) << devices.dump(2);
  for (const ExpectedDevice& e : expected) {
    SCOPED_TRACE(e.ip);
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const auto& d) { return d["IPAddress"] == e.ip; });
    ASSERT_NE(it, devices.end());
    EXPECT_EQ((*it)["DeviceType"], e.type);
    EXPECT_EQ((*it)["Hostname"], e.host);
    EXPECT_EQ((*it)["SoftwareVersion"], e.version);
    EXPECT_EQ((*it)["MACAddress"], e.mac);
    EXPECT_EQ((*it)["Uptime"], e.uptime);
    EXPECT_EQ((*it)["Temperature"], e.temperature);
  }
}

}  // namespace lanspotter::test
