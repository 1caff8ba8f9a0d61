#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/device_changes.h"
#include "support/devices.h"

namespace lanspotter::test {
namespace {

using Kind = DeviceChangeKind;

TReceiver Dev(std::string ip, std::string version = "1.0", std::string uptime = "1d") {
  TReceiver r = Device(std::move(ip), "RX-300", "rx-roof", std::move(version), "AA:BB",
                       std::move(uptime), "");
  r.LastSeen = 100;
  return r;
}

TEST(DiffDevices, NamesEachAddedChangedAndRemovedDeviceOnce) {
  struct Case {
    const char* name;
    std::vector<TReceiver> before;
    std::vector<TReceiver> after;
    std::vector<DeviceChange> changes;
  };
  TReceiver renamed = Dev("10.0.0.2");
  renamed.Hostname = "rx-cellar";
  TReceiver retyped = Dev("10.0.0.2");
  retyped.DeviceType = "MicroRX";
  TReceiver newMac = Dev("10.0.0.2");
  newMac.MACAddress = "";
  TReceiver touched = Dev("10.0.0.2", "1.0", "2d");
  touched.LastSeen = 200;
  touched.Temperature = "44";
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"first devices",
       {},
       {Dev("10.0.0.1"), Dev("10.0.0.2")},
       {{Kind::Added, Dev("10.0.0.1")}, {Kind::Added, Dev("10.0.0.2")}}},
      {"all gone",
       {Dev("10.0.0.1"), Dev("10.0.0.2")},
       {},
       {{Kind::Removed, Dev("10.0.0.1")}, {Kind::Removed, Dev("10.0.0.2")}}},
      {"new version",
       {Dev("10.0.0.1"), Dev("10.0.0.2")},
       {Dev("10.0.0.1"), Dev("10.0.0.2", "1.1")},
       {{Kind::Changed, Dev("10.0.0.2", "1.1")}}},
      {"new host name", {Dev("10.0.0.2")}, {renamed}, {{Kind::Changed, renamed}}},
      {"new type", {Dev("10.0.0.2")}, {retyped}, {{Kind::Changed, retyped}}},
      {"MAC address emptied", {Dev("10.0.0.2")}, {newMac}, {{Kind::Changed, newMac}}},
      // Every reply moves these: no line for them.
      {"uptime, temperature and last seen only", {Dev("10.0.0.2")}, {touched}, {}},
      // Removals first, in the old order; then the rest in the new order.
      {"mixed",
       {Dev("10.0.0.1"), Dev("10.0.0.2"), Dev("10.0.0.3"), Dev("10.0.0.4")},
       {Dev("10.0.0.2", "2.0"), Dev("10.0.0.4"), Dev("10.0.0.9")},
       {{Kind::Removed, Dev("10.0.0.1")},
        {Kind::Removed, Dev("10.0.0.3")},
        {Kind::Changed, Dev("10.0.0.2", "2.0")},
        {Kind::Added, Dev("10.0.0.9")}}},
      // Addresses are compared byte for byte, as the registry keys them.
      {"other spelling",
       {Dev("10.0.0.1")},
       {Dev("10.0.0.01")},
       {{Kind::Removed, Dev("10.0.0.1")}, {Kind::Added, Dev("10.0.0.01")}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiffDevices(c.before, c.after), c.changes) << c.name;
  }
}

TEST(DiffDevices, StaysLinearOnALargeRegistry) {
  std::vector<TReceiver> before;
  std::vector<TReceiver> after;
  for (int i = 0; i < 20000; ++i) {
    before.push_back(Dev("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250)));
    after.push_back(before.back());
  }
  after[19999].SoftwareVersion = "9";
  // Looking each record up by walking the other list would take 4e8 comparisons.
  const auto changes = DiffDevices(before, after);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].Kind, Kind::Changed);
  EXPECT_EQ(changes[0].Device.IPAddress, after[19999].IPAddress);
}

}  // namespace
}  // namespace lanspotter::test
