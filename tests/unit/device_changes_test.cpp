#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/device_changes.h"
#include "support/devices.h"

namespace lanspotter::test {
namespace {

using Kind = DeviceChangeKind;

DeviceRecord Dev(std::string ip, std::string version = "1.0", std::string uptime = "1d") {
  DeviceRecord r = Device(std::move(ip), "RX-300", "rx-roof", std::move(version), "AA:BB",
                          std::move(uptime), "");
  r.LastSeen = 100;
  return r;
}

TEST(DiffDevices, NamesEachAddedChangedAndRemovedDeviceOnce) {
  struct Case {
    const char* name;
    std::vector<DeviceRecord> before;
    std::vector<DeviceRecord> after;
    std::vector<DeviceChange> changes;
  };
  DeviceRecord renamed = Dev("10.0.0.2");
  renamed.Hostname = "rx-cellar";
  DeviceRecord retyped = Dev("10.0.0.2");
  retyped.DeviceType = "MicroRX";
  DeviceRecord newMac = Dev("10.0.0.2");
  newMac.MACAddress = "";
  DeviceRecord touched = Dev("10.0.0.2", "1.0", "2d");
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
  std::vector<DeviceRecord> before;
  std::vector<DeviceRecord> after;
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

// A watch reports a device that keeps changing once a minute, marked as flapping, so that
// its output stays bounded; a calm device is reported each time.
TEST(FlapLimiter, ReportsAFlappingDeviceOnceAMinute) {
  struct Reported {
    std::int64_t at;
    std::size_t flapping;
    bool operator==(const Reported&) const = default;
  };
  struct Case {
    const char* name;
    int perSecond;  // changes at each of the seconds below
    std::int64_t from, to, every;
    std::vector<Reported> reported;
  };
  const Case cases[] = {
      {"twice a minute",
       1,
       0,
       300,
       30,
       {{0, 0},
        {30, 0},
        {60, 0},
        {90, 0},
        {120, 0},
        {150, 0},
        {180, 0},
        {210, 0},
        {240, 0},
        {270, 0}}},
      {"twice a second for three minutes",
       2,
       0,
       180,
       1,
       {{0, 0}, {0, 0}, {1, 0}, {1, 4}, {61, 120}, {121, 120}, {181, 116}}},
      {"four times in a minute, then calm", 1, 0, 40, 10, {{0, 0}, {10, 0}, {20, 0}, {30, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlapLimiter limiter;
    std::vector<Reported> reported;
    std::size_t calmReported = 0;
    for (std::int64_t now = 0; now < 400; ++now) {
      std::vector<DeviceChange> changes;
      if (now >= c.from && now < c.to && (now - c.from) % c.every == 0) {
        for (int k = 0; k < c.perSecond; ++k) {
          changes.push_back({Kind::Changed, Dev("10.0.0.1", std::to_string(now * 10 + k))});
        }
      }
      // Another device that changes now and then is never held back.
      if (now % 100 == 50) {
        changes.push_back({Kind::Changed, Dev("10.0.0.2", std::to_string(now))});
      }
      for (const DeviceChange& change : limiter.Pass(std::move(changes), now)) {
        if (change.Device.IPAddress == "10.0.0.2") {
          EXPECT_EQ(change.Flapping, 0u);
          ++calmReported;
        } else {
          reported.push_back({now, change.Flapping});
        }
      }
    }
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(calmReported, 4u);
  }
}

// What is reported last is the device's latest state.
TEST(FlapLimiter, TheHeldChangeIsTheLatest) {
  FlapLimiter limiter;
  std::vector<DeviceChange> out;
  for (std::int64_t now = 0; now < 5; ++now) {
    out = limiter.Pass({{Kind::Changed, Dev("10.0.0.1", std::to_string(now))}}, now);
  }
  EXPECT_TRUE(out.empty());
  out = limiter.Pass({{Kind::Removed, Dev("10.0.0.1", "last")}}, 6);
  EXPECT_TRUE(out.empty());
  out = limiter.Pass({}, 63);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Kind, Kind::Removed);
  EXPECT_EQ(out[0].Device.SoftwareVersion, "last");
}

}  // namespace
}  // namespace lanspotter::test
