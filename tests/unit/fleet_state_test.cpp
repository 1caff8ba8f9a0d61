#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "agent/fleet_state.h"
#include "discovery/detection.h"
#include "support/devices.h"

namespace lanspotter::test {
namespace {

using agent::FleetDevice;
using agent::FleetState;

constexpr std::int64_t kT0 = 1'750'000'000;

DeviceRecord Seen(std::string ip, std::int32_t lastSeen, std::string version = "1.0") {
  DeviceRecord r = Device(std::move(ip), "RX-300", "rx-roof", std::move(version));
  r.LastSeen = lastSeen;
  return r;
}

std::vector<std::string> Addresses(const std::vector<FleetDevice>& devices) {
  std::vector<std::string> ips;
  for (const FleetDevice& d : devices) {
    ips.push_back(d.record.IPAddress + (d.up ? "+" : "-"));
  }
  return ips;
}

TEST(FleetState, StampsAnAnswerWhenTheRecordIsNewOrItsLastSeenMoves) {
  FleetState fleet;
  fleet.Update({Seen("10.0.0.2", 500)}, kT0);
  fleet.Update({Seen("10.0.0.2", 500)}, kT0 + 5);
  EXPECT_EQ(fleet.Devices(kT0 + 5).at(0).lastSeen, kT0);
  fleet.Update({Seen("10.0.0.2", 510, "1.1")}, kT0 + 10);
  const auto devices = fleet.Devices(kT0 + 10);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].lastSeen, kT0 + 10);
  EXPECT_EQ(devices[0].record.SoftwareVersion, "1.1");
}

TEST(FleetState, KeepsASilentDeviceDownUntilItIsForgotten) {
  struct Case {
    const char* name;
    std::int64_t forgetSeconds;
    std::int64_t after;  // seconds since the only answer
    std::vector<std::string> devices;
  };
  const Case cases[] = {
      {"just answered", 3600, 0, {"10.0.0.2+"}},
      {"at the silence limit", 3600, kSilenceLimit, {"10.0.0.2+"}},
      {"past the silence limit", 3600, kSilenceLimit + 1, {"10.0.0.2-"}},
      {"at the forget time", 3600, 3600, {"10.0.0.2-"}},
      {"past the forget time", 3600, 3601, {}},
      {"a day by default", 24 * 3600, 24 * 3600, {"10.0.0.2-"}},
  };
  for (const Case& c : cases) {
    FleetState fleet(c.forgetSeconds);
    fleet.Update({Seen("10.0.0.2", 500)}, kT0);
    // The registry drops it meanwhile: the fleet keeps it.
    fleet.Update({}, kT0 + c.after);
    EXPECT_EQ(Addresses(fleet.Devices(kT0 + c.after)), c.devices) << c.name;
    EXPECT_EQ(fleet.CountUp(kT0 + c.after), c.devices.size() == 1 && c.devices[0].back() == '+')
        << c.name;
  }
}

TEST(FleetState, ForgetsWithoutAnUpdateAndComesBackOnANewAnswer) {
  FleetState fleet(60);
  fleet.Update({Seen("10.0.0.2", 500), Seen("10.0.0.3", 500)}, kT0);
  fleet.Update({Seen("10.0.0.3", 550)}, kT0 + 50);
  EXPECT_EQ(Addresses(fleet.Devices(kT0 + 61)), (std::vector<std::string>{"10.0.0.3+"}));
  fleet.Update({Seen("10.0.0.3", 550), Seen("10.0.0.2", 600)}, kT0 + 100);
  EXPECT_EQ(Addresses(fleet.Devices(kT0 + 100)),
            (std::vector<std::string>{"10.0.0.3-", "10.0.0.2+"}));
}

TEST(FleetState, ListsDevicesInOrderOfFirstAppearance) {
  FleetState fleet;
  fleet.Update({Seen("10.0.0.9", 1), Seen("10.0.0.1", 1)}, kT0);
  fleet.Update({Seen("10.0.0.5", 1), Seen("10.0.0.1", 2)}, kT0 + 1);
  EXPECT_EQ(Addresses(fleet.Devices(kT0 + 1)),
            (std::vector<std::string>{"10.0.0.9+", "10.0.0.1+", "10.0.0.5+"}));
}

TEST(FleetState, ReadersOnOtherThreadsSeeWholeUpdates) {
  FleetState fleet;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const auto devices = fleet.Devices(kT0);
      ASSERT_TRUE(devices.size() == 0 || devices.size() == 3);
    }
  });
  for (std::int32_t round = 0; round < 2000; ++round) {
    fleet.Update({Seen("10.0.0.1", round), Seen("10.0.0.2", round), Seen("10.0.0.3", round)}, kT0);
  }
  done = true;
  reader.join();
  EXPECT_EQ(fleet.Devices(kT0).size(), 3u);
}

}  // namespace
}  // namespace lanspotter::test
