#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/detection.h"
#include "discovery/receiver.h"
#include "support/devices.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

constexpr const char* kRoof = "10.77.0.21";
constexpr const char* kLab = "10.77.0.22";

std::string NumberedAddress(std::size_t i) {
  return "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 0xFF) + "." +
         std::to_string(i & 0xFF);
}

// The registry with one device that falls silent (rx-roof) beside one that keeps answering
// (rx-lab), followed through the change feed as the window's table does.
class SilentDevicesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    feed_ = Registry().Subscribe(FieldSet{DeviceField::DeviceType} | FieldSet::Silent());
    Registry().TakeChanges(feed_);
  }
  void TearDown() override {
    Registry().Unsubscribe(feed_);
    CoreTest::TearDown();
  }

  std::optional<DeviceRecord> Find(const std::string& address) {
    return FindDevice(Registry(), address);
  }

  // The feed's news of `address` since the last call.
  std::optional<FeedChange> ChangeOf(const std::string& address) {
    std::optional<FeedChange> found;
    for (FeedChange& change : Registry().TakeChanges(feed_).Changes) {
      if (change.Device.IPAddress == address) {
        found = std::move(change);
      }
    }
    return found;
  }

  SubscriberId feed_ = 0;
};

enum class Act { Expire, Answer, Forget };

// The agent's --forget time in the cases below.
constexpr std::int32_t kForgetHour = 3600;

struct Step {
  std::int64_t wait;  // seconds before the step
  Act act;
};

struct Expected {
  bool listed;
  bool silent;
  std::optional<DeviceChangeKind> kind;  // rx-roof's news from the last step
  FieldSet fields;
  RemovalCause cause = RemovalCause::None;
};

TEST_F(SilentDevicesTest, ASilentDeviceIsDroppedOrKeptMarkedUntilItAnswersOrADayHasPassed) {
  using K = DeviceChangeKind;
  const FieldSet silentMark = FieldSet::Silent();
  const struct {
    const char* name;
    SilentDevices silent;
    // Marked silent with the option on, before the steps.
    bool markedBefore;
    // rx-roof answered in a second PING round before it fell silent.
    bool heardTwice;
    std::vector<Step> steps;
    Expected expected;
  } cases[] = {
      {"dropped at 22 s without the option",
       SilentDevices::Drop,
       false,
       true,
       {{22, Act::Expire}},
       {false, false, K::Removed, {}, RemovalCause::Expired}},
      {"still normal at 21 s",
       SilentDevices::Keep,
       false,
       true,
       {{21, Act::Expire}},
       {true, false, {}, {}}},
      {"kept at 22 s, marked silent",
       SilentDevices::Keep,
       false,
       true,
       {{22, Act::Expire}},
       {true, true, K::Changed, silentMark}},
      {"marked once: a later expiry is no news",
       SilentDevices::Keep,
       false,
       true,
       {{22, Act::Expire}, {600, Act::Expire}},
       {true, true, {}, {}}},
      {"normal again once it answers",
       SilentDevices::Keep,
       false,
       true,
       {{22, Act::Expire}, {5, Act::Answer}},
       {true, false, K::Changed, silentMark}},
      {"kept for a day",
       SilentDevices::Keep,
       false,
       true,
       {{22, Act::Expire}, {kKeepSilentLimit - 22, Act::Expire}},
       {true, true, {}, {}}},
      {"dropped after a day",
       SilentDevices::Keep,
       false,
       true,
       {{22, Act::Expire}, {kKeepSilentLimit - 21, Act::Expire}},
       {false, false, K::Removed, {}, RemovalCause::Expired}},
      {"a day's silence at the first look is dropped at once",
       SilentDevices::Keep,
       false,
       true,
       {{kKeepSilentLimit + 1, Act::Expire}},
       {false, false, K::Removed, {}, RemovalCause::Expired}},
      {"forgotten",
       SilentDevices::Keep,
       false,
       true,
       {{22, Act::Expire}, {1, Act::Forget}},
       {false, false, K::Removed, {}, RemovalCause::Deleted}},
      {"forgetting leaves a device that is not silent",
       SilentDevices::Keep,
       false,
       true,
       {{21, Act::Expire}, {0, Act::Forget}},
       {true, false, {}, {}}},
      {"switched off: the kept ones go at the next expiry",
       SilentDevices::Drop,
       true,
       true,
       {{30, Act::Expire}},
       {false, false, K::Removed, {}, RemovalCause::Expired}},
      {"heard in one round only: dropped at 22 s all the same",
       SilentDevices::Keep,
       false,
       false,
       {{22, Act::Expire}},
       {false, false, K::Removed, {}, RemovalCause::Expired}},
      {"the agent's hour: kept for it",
       SilentDevices::KeepFor(kForgetHour),
       false,
       true,
       {{22, Act::Expire}, {kForgetHour - 22, Act::Expire}},
       {true, true, {}, {}}},
      {"the agent's hour: dropped after it",
       SilentDevices::KeepFor(kForgetHour),
       false,
       true,
       {{22, Act::Expire}, {kForgetHour - 21, Act::Expire}},
       {false, false, K::Removed, {}, RemovalCause::Expired}},
      {"a shorter keep time than the marked one's: dropped past it",
       SilentDevices::KeepFor(kForgetHour),
       true,
       true,
       {{kForgetHour, Act::Expire}},
       {false, false, K::Removed, {}, RemovalCause::Expired}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Registry().Reset();
    gFakeNow = 1'700'000'000;
    Registry().StartPingRound();
    Registry().MergeReceiver(Device(kRoof, "RX-300", "rx-roof"));
    Registry().MergeReceiver(Device(kLab, "RX-300", "rx-lab"));
    Registry().StartPingRound();
    Registry().MergeReceiver(Device(kLab, "RX-300", "rx-lab"));
    if (c.heardTwice) {
      Registry().MergeReceiver(Device(kRoof, "RX-300", "rx-roof"));
    }
    Registry().TakeChanges(feed_);
    if (c.markedBefore) {
      gFakeNow += 22;
      Registry().MergeReceiver(Device(kLab, "RX-300", "rx-lab"));
      Registry().ExpireReceivers(kSilenceLimit, SilentDevices::Keep);
      ASSERT_TRUE(Find(kRoof) && Find(kRoof)->Silent);
    }
    std::size_t forgotten = 0;
    for (const Step& step : c.steps) {
      ChangeOf(kRoof);
      gFakeNow += step.wait;
      // The other device answers all along.
      Registry().MergeReceiver(Device(kLab, "RX-300", "rx-lab"));
      switch (step.act) {
        case Act::Expire:
          Registry().ExpireReceivers(kSilenceLimit, c.silent);
          break;
        case Act::Answer:
          Registry().MergeReceiver(Device(kRoof, "RX-300", "rx-roof"));
          break;
        case Act::Forget:
          forgotten = Registry().ForgetSilent();
          break;
      }
    }
    const std::optional<DeviceRecord> roof = Find(kRoof);
    EXPECT_EQ(roof.has_value(), c.expected.listed);
    EXPECT_EQ(roof && roof->Silent, c.expected.silent);
    const std::optional<FeedChange> change = ChangeOf(kRoof);
    ASSERT_EQ(change.has_value(), c.expected.kind.has_value());
    if (change) {
      EXPECT_EQ(change->Kind, *c.expected.kind);
      EXPECT_EQ(change->Cause, c.expected.cause);
      if (change->Kind == K::Changed) {
        EXPECT_EQ(change->Fields, c.expected.fields);
        EXPECT_EQ(change->Device.Silent, c.expected.silent) << "the record comes with its mark";
      }
    }
    EXPECT_EQ(forgotten, c.steps.back().act == Act::Forget && !c.expected.listed ? 1u : 0u);
    const std::optional<DeviceRecord> lab = Find(kLab);
    ASSERT_TRUE(lab.has_value()) << "the answering device stays";
    EXPECT_FALSE(lab->Silent);
  }
}

// The cap holds with silent devices kept: a newcomer to a full registry takes a silent device's
// room, even when the clock was set back and the silent one looks younger; the others answered
// a moment ago and keep theirs.
TEST_F(SilentDevicesTest, SilentDevicesAreTheFirstToGiveWayInAFullRegistry) {
  const struct {
    const char* name;
    std::int64_t clockStep;  // after the silent device was marked
  } cases[] = {
      {"the silent one is the longest silent", 5},
      {"the clock was set back", -1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Registry().Reset();
    gFakeNow = 1'700'000'000;
    Registry().MergeReceiver(Device(kRoof, "RX-300", "rx-roof"));
    Registry().StartPingRound();
    Registry().MergeReceiver(Device(kRoof, "RX-300", "rx-roof"));
    gFakeNow += 22;
    Registry().ExpireReceivers(kSilenceLimit, SilentDevices::Keep);
    ASSERT_TRUE(Find(kRoof) && Find(kRoof)->Silent);
    gFakeNow += c.clockStep;
    for (std::size_t i = 1; i < kMaxReceivers; ++i) {
      Registry().MergeReceiver(Device(NumberedAddress(i)));
    }
    gFakeNow += 1;
    Registry().StartPingRound();
    Registry().MergeReceiver(Device("192.168.7.1"));

    EXPECT_EQ(Registry().Count(), kMaxReceivers);
    EXPECT_FALSE(Registry().Contains(kRoof));
    EXPECT_TRUE(Registry().Contains("192.168.7.1"));
    EXPECT_TRUE(Registry().Contains(NumberedAddress(1)));
  }
}

}  // namespace
}  // namespace lanspotter::test
