#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/fleet_state.h"
#include "discovery/detection.h"
#include "support/devices.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using agent::FleetDevice;
using agent::FleetView;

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

// The agent's view on an engine's registry, on the test's clock; Unix time goes its own way
// (a local time zone far from UTC).
class FleetViewTest : public CoreTest {
 protected:
  std::vector<std::string> Listed(std::int64_t unixNow) const {
    return Addresses(view_->Devices(unixNow));
  }
  void SetUp() override {
    CoreTest::SetUp();
    view_ = std::make_unique<FleetView>(Registry());
  }
  void TearDown() override {
    view_.reset();
    CoreTest::TearDown();
  }
  // One detection's expiry and round, as the agent asks for it.
  void Detect(SilentDevices silent) {
    Registry().ExpireReceivers(kSilenceLimit, silent);
    Registry().StartPingRound();
  }

  std::unique_ptr<FleetView> view_;
};

TEST_F(FleetViewTest, StampsEachAnswerInUnixTimeAsTheFeedBringsIt) {
  Registry().MergeReceiver(Seen("10.0.0.2", 0));
  view_->Update(kT0);
  gFakeNow += 5;
  view_->Update(kT0 + 5);
  EXPECT_EQ(view_->Devices(kT0 + 5).at(0).lastSeen, kT0);
  gFakeNow += 5;
  Registry().MergeReceiver(Seen("10.0.0.2", 0, "1.1"));
  // Not taken from the feed yet: it answered a moment ago.
  EXPECT_EQ(view_->Devices(kT0 + 10).at(0).lastSeen, kT0 + 10);
  const DeviceChangeBatch batch = view_->Update(kT0 + 10);
  ASSERT_EQ(batch.Changes.size(), 1u);
  EXPECT_EQ(batch.Changes[0].Device.SoftwareVersion, "1.1");
  const auto devices = view_->Devices(kT0 + 11);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].lastSeen, kT0 + 10);
  EXPECT_EQ(devices[0].record.SoftwareVersion, "1.1");
  EXPECT_TRUE(devices[0].up);
}

// What the agent reports is what the registry holds: a device heard in two rounds stays, down,
// for the --forget time; a sender heard once goes at the silence limit, as it does in the
// registry; the order is the registry's.
TEST_F(FleetViewTest, ReportsWhatTheRegistryKeepsForTheForgetTime) {
  const SilentDevices forgetAfterAnHour = SilentDevices::KeepFor(3600);
  Detect(forgetAfterAnHour);
  Registry().MergeReceiver(Seen("10.0.0.9", 0));
  Registry().MergeReceiver(Seen("10.0.0.1", 0));
  Registry().MergeReceiver(Seen("10.66.0.1", 0));
  view_->Update(kT0);
  gFakeNow += 10;
  Detect(forgetAfterAnHour);
  Registry().MergeReceiver(Seen("10.0.0.9", 0));
  Registry().MergeReceiver(Seen("10.0.0.1", 0));
  Registry().MergeReceiver(Seen("10.0.0.5", 0));
  view_->Update(kT0 + 10);
  EXPECT_EQ(Listed(kT0 + 10),
            (std::vector<std::string>{"10.0.0.9+", "10.0.0.1+", "10.66.0.1+", "10.0.0.5+"}));

  // 10.0.0.9 answers on; the others fall silent.
  const auto wait = [&](std::int64_t seconds) {
    gFakeNow += seconds;
    Registry().MergeReceiver(Seen("10.0.0.9", 0));
    Detect(forgetAfterAnHour);
    view_->Update(kT0 + 10 + seconds);
  };
  wait(22);
  EXPECT_EQ(Listed(kT0 + 32), (std::vector<std::string>{"10.0.0.9+", "10.0.0.1-"}))
      << "heard in one round only: 10.66.0.1 and 10.0.0.5 are not kept";
  wait(3600 - 22);
  EXPECT_EQ(Listed(kT0 + 3610), (std::vector<std::string>{"10.0.0.9+", "10.0.0.1-"}));
  wait(1);
  EXPECT_EQ(Listed(kT0 + 3611), (std::vector<std::string>{"10.0.0.9+"}));
}

// With a grace (--down-after 60) a device that missed a round or two stays up, though the
// registry marks it silent after 21 s; past the grace it is down, and up again once it answers.
TEST_F(FleetViewTest, ADeviceIsDownOnlyAfterTheGrace) {
  view_ = std::make_unique<FleetView>(Registry(), 60);
  const SilentDevices keep = SilentDevices::KeepFor(3600);
  Detect(keep);
  Registry().MergeReceiver(Seen("10.0.0.1", 0));
  gFakeNow += 10;
  Detect(keep);
  Registry().MergeReceiver(Seen("10.0.0.1", 0));
  view_->Update(kT0 + 10);
  struct Step {
    std::int64_t silentFor;
    bool markedSilent;
    const char* listed;
  };
  for (const Step& step :
       {Step{30, true, "10.0.0.1+"}, Step{60, true, "10.0.0.1+"}, Step{61, true, "10.0.0.1-"}}) {
    const std::int64_t before = gFakeNow;
    gFakeNow += step.silentFor;
    Detect(keep);
    view_->Update(kT0 + 10 + step.silentFor);
    ASSERT_EQ(Registry().Snapshot().size(), 1u);
    EXPECT_EQ(Registry().Snapshot()[0].Silent, step.markedSilent) << step.silentFor;
    EXPECT_EQ(Listed(kT0 + 10 + step.silentFor), std::vector<std::string>{step.listed})
        << step.silentFor;
    gFakeNow = before;
  }
  gFakeNow += 90;
  Registry().MergeReceiver(Seen("10.0.0.1", 0));
  view_->Update(kT0 + 100);
  EXPECT_EQ(Listed(kT0 + 100), std::vector<std::string>{"10.0.0.1+"});
}

// Spoofed senders past the registry's bound: the agent reports no more than the registry holds.
TEST_F(FleetViewTest, ReportsNoMoreDevicesThanTheRegistryAdmits) {
  for (std::size_t i = 0; i < kMaxReceivers + 100; ++i) {
    Registry().MergeReceiver(Seen("10." + std::to_string(i >> 16) + "." +
                                      std::to_string((i >> 8) & 0xFF) + "." +
                                      std::to_string(i & 0xFF),
                                  0));
  }
  view_->Update(kT0);
  EXPECT_EQ(view_->Devices(kT0).size(), kMaxReceivers);
  EXPECT_EQ(Registry().Count(), kMaxReceivers);
}

TEST_F(FleetViewTest, ReadersOnOtherThreadsSeeWholeRecords) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      for (const FleetDevice& device : view_->Devices(kT0)) {
        ASSERT_EQ(device.record.Hostname, "rx-roof");
      }
    }
  });
  for (std::int32_t round = 0; round < 2000; ++round) {
    Registry().MergeReceiver(Seen("10.0.0." + std::to_string(round % 200), 0));
    view_->Update(kT0 + round);
  }
  done = true;
  reader.join();
  EXPECT_EQ(view_->Devices(kT0).size(), 200u);
}

}  // namespace
}  // namespace lanspotter::test
