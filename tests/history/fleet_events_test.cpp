#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/fleet_events.h"
#include "support/devices.h"

namespace lanspotter::test {
namespace {

constexpr std::int64_t kT0 = 1'780'000'000;
constexpr const char* kMac = "00:1A:2B:3C:4D:5E";

DeviceRecord At(std::string ip, std::int64_t answered, std::string host = "rx-roof",
                std::string mac = kMac, std::string version = "1.0", std::string uptime = "1d") {
  DeviceRecord r = Device(std::move(ip), "RX-300", std::move(host), std::move(version),
                          std::move(mac), std::move(uptime));
  r.LastSeenUtc = kT0 + answered;
  return r;
}

FeedChange Add(DeviceRecord r) {
  return FeedChange{DeviceChangeKind::Added, FieldSet::All(), RemovalCause::None, std::move(r)};
}
FeedChange Change(DeviceRecord r) {
  return FeedChange{DeviceChangeKind::Changed, FieldSet::LastSeen(), RemovalCause::None,
                    std::move(r)};
}
FeedChange Remove(DeviceRecord r, RemovalCause cause = RemovalCause::Expired) {
  return FeedChange{DeviceChangeKind::Removed, {}, cause, std::move(r)};
}

// An event in one line: kind, address, time after kT0, and what applies of the rest.
std::string Line(const FleetEvent& e) {
  std::string line =
      std::string(EventName(e.kind)) + " " + e.ip + " @" + std::to_string(e.timeUtc - kT0);
  if (!e.from.empty()) {
    line += " from=" + e.from;
  }
  if (e.silentFor) {
    line += " for=" + std::to_string(*e.silentFor);
  }
  for (const FieldChange& c : e.changed) {
    line += " " + c.field + ":" + c.before + ">" + c.after;
  }
  return line;
}

struct Step {
  std::int64_t now;  // after kT0
  std::vector<FeedChange> changes;
  std::vector<std::string> events;
  // A reset batch with this snapshot instead of changes.
  std::vector<DeviceRecord> reset = {};
  bool isReset = false;
};

struct Case {
  const char* name;
  std::int64_t downAfter;
  std::vector<Step> steps;
  // The tracker's rememberSeconds: where the registry drops silent devices.
  std::int64_t remember = 0;
};

constexpr std::int64_t kDay = 86'400;

const char* kOther = "00:1a:2b:3c:4d:99";

const std::vector<Case> kCases = {
    {"AppearsThenSilentOnlyAfterTheGrace",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {21, {}, {}},
      {22, {}, {"silent 10.0.0.1 @22 for=22"}},
      {40, {}, {}}}},
    {"TheGraceIsTheConstructorsOwn",
     60,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {22, {}, {}},
      {60, {}, {}},
      {61, {}, {"silent 10.0.0.1 @61 for=61"}}}},
    {"AnAnswerWithinTheGraceKeepsItUp",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {10, {Change(At("10.0.0.1", 10, "rx-roof", kMac, "1.0", "2d"))}, {}},
      {31, {}, {}},
      {32, {}, {"silent 10.0.0.1 @32 for=22"}}}},
    {"BackTellsHowLongItWasSilent",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {25, {}, {"silent 10.0.0.1 @25 for=25"}},
      {90, {Change(At("10.0.0.1", 90))}, {"back 10.0.0.1 @90 for=90"}},
      {100, {}, {}}}},
    {"ChangedNamesTheFieldsWithOldAndNewTexts",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {10,
       {Change(At("10.0.0.1", 10, "rx-mast", kMac, "1.1"))},
       {"changed 10.0.0.1 @10 hostname:rx-roof>rx-mast software_version:1.0>1.1"}},
      {20, {Change(At("10.0.0.1", 20, "rx-mast", kMac, "1.1", "9d"))}, {}}}},
    {"BackAndChangedInOneAnswer",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {30, {}, {"silent 10.0.0.1 @30 for=30"}},
      {50,
       {Change(At("10.0.0.1", 50, "rx-roof", kMac, "2.0"))},
       {"back 10.0.0.1 @50 for=50", "changed 10.0.0.1 @50 software_version:1.0>2.0"}}}},
    {"ForgottenWhenTheRecordIsRemoved",
     21,
     {{0,
       {Add(At("10.0.0.1", 0)), Add(At("10.0.0.2", 0, "b", kOther))},
       {"appeared 10.0.0.1 @0", "appeared 10.0.0.2 @0"}},
      {5,
       {Remove(At("10.0.0.2", 0, "b", kOther), RemovalCause::Deleted)},
       {"forgotten 10.0.0.2 @5"}},
      {30, {}, {"silent 10.0.0.1 @30 for=30"}},
      {3600, {Remove(At("10.0.0.1", 0))}, {"forgotten 10.0.0.1 @3600"}},
      {3700, {}, {}}}},
    {"ExpiredBeforeTheGraceIsSilentThenForgotten",
     60,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {22, {Remove(At("10.0.0.1", 0))}, {"silent 10.0.0.1 @22 for=22", "forgotten 10.0.0.1 @22"}},
      {100, {}, {}}}},
    {"AResetTellsWhatDiffersFromTheKnownDevices",
     21,
     {{0,
       {Add(At("10.0.0.1", 0)), Add(At("10.0.0.2", 0, "b", kOther))},
       {"appeared 10.0.0.1 @0", "appeared 10.0.0.2 @0"}},
      {10,
       {},
       {"forgotten 10.0.0.1 @10", "changed 10.0.0.2 @10 hostname:b>c", "appeared 10.0.0.3 @10"},
       {At("10.0.0.2", 10, "c", kOther), At("10.0.0.3", 10, "d", "")},
       true}}},
    {"MovedToANewAddressWhileTheOldIsSilent",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {25, {}, {"silent 10.0.0.1 @25 for=25"}},
      {30, {Add(At("10.0.0.9", 30))}, {"moved 10.0.0.9 @30 from=10.0.0.1"}},
      // The old address's record leaves the registry without an event of its own.
      {40, {Remove(At("10.0.0.1", 0))}, {}},
      {50, {Change(At("10.0.0.9", 50))}, {}}}},
    {"MovedWhenTheOldAddressFallsSilentWithinTheGrace",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {10, {Change(At("10.0.0.1", 10))}, {}},
      // Held: the old address may still answer.
      {15, {Add(At("10.0.0.9", 15))}, {}},
      {31, {Change(At("10.0.0.9", 25))}, {}},
      {32, {}, {"moved 10.0.0.9 @32 from=10.0.0.1"}},
      // The registry still keeps the old address, silent: no event of its own.
      {40, {Change(At("10.0.0.1", 10))}, {}},
      {60, {Change(At("10.0.0.9", 60))}, {}}}},
    {"TwoAnsweringAddressesWithOneMacAreTwoDevices",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {5, {Add(At("10.0.0.9", 5))}, {}},
      {10, {Change(At("10.0.0.1", 10)), Change(At("10.0.0.9", 10))}, {}},
      {20, {Change(At("10.0.0.1", 20)), Change(At("10.0.0.9", 20))}, {}},
      {27, {}, {"appeared 10.0.0.9 @5"}},
      {30, {Change(At("10.0.0.1", 30)), Change(At("10.0.0.9", 30))}, {}}}},
    {"AMacSharedByAllIsNoIdentity",
     21,
     {{0, {Add(At("10.0.0.1", 0, "a", "00:00:00:00:00:00"))}, {"appeared 10.0.0.1 @0"}},
      {25, {}, {"silent 10.0.0.1 @25 for=25"}},
      {30, {Add(At("10.0.0.9", 30, "a", "00-00-00-00-00-00"))}, {"appeared 10.0.0.9 @30"}}}},
    {"AHeldAddressThatLeavesIsNoEvent",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {5, {Add(At("10.0.0.9", 5))}, {}},
      {8, {Remove(At("10.0.0.9", 5), RemovalCause::Displaced)}, {}},
      {10, {Change(At("10.0.0.1", 10))}, {}},
      {40, {}, {"silent 10.0.0.1 @40 for=30"}}}},
    // Where the registry drops silent devices, the tracker remembers them: an answer is back.
    {"ADroppedDeviceThatAnswersAgainIsBack",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {22, {}, {"silent 10.0.0.1 @22 for=22"}},
      {31, {Remove(At("10.0.0.1", 0))}, {}},
      {300, {Add(At("10.0.0.1", 300))}, {"back 10.0.0.1 @300 for=300"}},
      {322, {}, {"silent 10.0.0.1 @322 for=22"}}},
     kDay},
    {"ADeviceDroppedWithinTheGraceIsSilentThenBackChanged",
     60,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {22, {Remove(At("10.0.0.1", 0))}, {"silent 10.0.0.1 @22 for=22"}},
      {100,
       {Add(At("10.0.0.1", 100, "rx-mast"))},
       {"back 10.0.0.1 @100 for=100", "changed 10.0.0.1 @100 hostname:rx-roof>rx-mast"}}},
     kDay},
    {"ADroppedDeviceIsForgottenOnceSilentForTheRememberedTime",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {25, {}, {"silent 10.0.0.1 @25 for=25"}},
      {30, {Remove(At("10.0.0.1", 0))}, {}},
      {3600, {}, {}},
      {3601, {}, {"forgotten 10.0.0.1 @3601"}},
      {3700, {Add(At("10.0.0.1", 3700))}, {"appeared 10.0.0.1 @3700"}}},
     3600},
    {"ADroppedDeviceAtANewAddressMoved",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {25, {}, {"silent 10.0.0.1 @25 for=25"}},
      {31, {Remove(At("10.0.0.1", 0))}, {}},
      {100, {Add(At("10.0.0.9", 100))}, {"moved 10.0.0.9 @100 from=10.0.0.1"}},
      // The old address had left the registry: a device answering there is a new one.
      {110, {Add(At("10.0.0.1", 110, "x", kOther))}, {"appeared 10.0.0.1 @110"}}},
     kDay},
    {"AResetKeepsTheDroppedDevices",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {10, {Add(At("10.0.0.2", 10, "b", kOther))}, {"appeared 10.0.0.2 @10"}},
      {25, {}, {"silent 10.0.0.1 @25 for=25"}},
      {30, {Remove(At("10.0.0.1", 0))}, {}},
      {31, {}, {}, {At("10.0.0.2", 31, "b", kOther)}, true},
      {50, {Add(At("10.0.0.1", 50))}, {"back 10.0.0.1 @50 for=50"}}},
     kDay},
    // The registry kept it silent itself as long as it was to be remembered: forgotten.
    {"AnExpiryAfterTheRememberedTimeForgets",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {25, {}, {"silent 10.0.0.1 @25 for=25"}},
      {kDay + 1, {Remove(At("10.0.0.1", 0))}, {"forgotten 10.0.0.1 @86401"}}},
     kDay},
    {"ADeletedDeviceIsForgottenAtOnce",
     21,
     {{0, {Add(At("10.0.0.1", 0))}, {"appeared 10.0.0.1 @0"}},
      {25, {}, {"silent 10.0.0.1 @25 for=25"}},
      {30, {Remove(At("10.0.0.1", 0), RemovalCause::Deleted)}, {"forgotten 10.0.0.1 @30"}}},
     kDay},
};

class FleetEventsTable : public testing::TestWithParam<Case> {};

TEST_P(FleetEventsTable, EventsOfEachStep) {
  const Case& c = GetParam();
  FleetEventTracker tracker(c.downAfter, c.remember);
  for (const Step& step : c.steps) {
    DeviceChangeBatch batch;
    batch.Reset = step.isReset;
    batch.Snapshot = step.reset;
    batch.Changes = step.changes;
    std::vector<std::string> lines;
    for (const FleetEvent& e : tracker.Apply(batch, kT0 + step.now)) {
      lines.push_back(Line(e));
    }
    EXPECT_EQ(lines, step.events) << "at " << step.now;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FleetEventsTable, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The remembered devices are bounded: beyond the most, the longest silent is forgotten.
TEST(FleetEvents, RemembersAtMostTheMostDevicesLongestSilentForgottenFirst) {
  FleetEventTracker tracker(21, kDay);
  const auto address = [](std::size_t i) {
    return "10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256);
  };
  const std::size_t count = kMaxRememberedDevices + 1;
  DeviceChangeBatch added;
  DeviceChangeBatch dropped;
  for (std::size_t i = 0; i < count; ++i) {
    const DeviceRecord r = At(address(i), static_cast<std::int64_t>(i), "h", "");
    added.Changes.push_back(Add(r));
    dropped.Changes.push_back(Remove(r));
  }
  // Each appeared, and fell silent by then.
  EXPECT_EQ(tracker.Apply(added, kT0 + 5000).size(), 2 * count);
  const std::vector<FleetEvent> forgotten = tracker.Apply(dropped, kT0 + 5001);
  ASSERT_EQ(forgotten.size(), 1u);
  EXPECT_EQ(Line(forgotten[0]), "forgotten " + address(0) + " @5001");
  EXPECT_EQ(tracker.RememberedCount(), kMaxRememberedDevices);

  DeviceChangeBatch again;
  again.Changes = {Add(At(address(0), 5002, "h", "")), Add(At(address(1), 5002, "h", ""))};
  std::vector<std::string> lines;
  for (const FleetEvent& e : tracker.Apply(again, kT0 + 5002)) {
    lines.push_back(Line(e));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"appeared " + address(0) + " @5002",
                                             "back " + address(1) + " @5002 for=5001"}));
  EXPECT_EQ(tracker.RememberedCount(), kMaxRememberedDevices - 1);
}

TEST(FleetEvents, AnEventCarriesTheDeviceAsItIsNow) {
  FleetEventTracker tracker;
  DeviceChangeBatch first;
  first.Reset = true;
  first.Snapshot = {At("10.0.0.1", 0, "rx-roof", "00-1A-2B-3C-4D-5E")};
  const std::vector<FleetEvent> appeared = tracker.Apply(first, kT0 + 1);
  ASSERT_EQ(appeared.size(), 1u);
  FleetEvent expected;
  expected.kind = FleetEventKind::Appeared;
  expected.timeUtc = kT0 + 1;
  expected.ip = "10.0.0.1";
  expected.mac = "00:1a:2b:3c:4d:5e";
  expected.hostname = "rx-roof";
  expected.deviceType = "RX-300";
  EXPECT_EQ(appeared[0], expected);

  DeviceChangeBatch renamed;
  renamed.Changes = {Change(At("10.0.0.1", 10, "rx-mast", "garbage"))};
  const std::vector<FleetEvent> changed = tracker.Apply(renamed, kT0 + 10);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].hostname, "rx-mast");
  EXPECT_EQ(changed[0].mac, "");
  EXPECT_EQ(changed[0].changed,
            (std::vector<FieldChange>{{"hostname", "rx-roof", "rx-mast"},
                                      {"mac", "00-1A-2B-3C-4D-5E", "garbage"}}));
  EXPECT_EQ(tracker.Count(), 1u);
}

}  // namespace
}  // namespace lanspotter::test

namespace lanspotter::test {
namespace {

// The tracker on a real registry's feed, as the recorder subscribes to it: answers, a change,
// the expiry that keeps a silent device and the one that forgets it.
TEST(FleetEvents, FollowARegistrysFeed) {
  std::int64_t now = kT0;
  DeviceRegistry registry([&] { return now; }, [&] { return now; });
  const SubscriberId feed = registry.Subscribe(kTrackerInterest);
  FleetEventTracker tracker;
  const auto round = [&](std::int64_t at, std::vector<DeviceRecord> answers) {
    now = kT0 + at;
    registry.ExpireReceivers(kSilenceLimit, SilentDevices::KeepFor(60));
    registry.StartPingRound();
    for (DeviceRecord& r : answers) {
      registry.MergeReceiver(std::move(r));
    }
  };
  const auto events = [&](std::int64_t at) {
    now = kT0 + at;
    std::vector<std::string> lines;
    for (const FleetEvent& e : tracker.Apply(registry.TakeChanges(feed), now)) {
      lines.push_back(Line(e));
    }
    return lines;
  };
  using Lines = std::vector<std::string>;
  round(0, {Device("10.0.0.1", "RX", "a", "1.0", kMac), Device("10.0.0.2", "RX", "b")});
  EXPECT_EQ(events(1), (Lines{"appeared 10.0.0.1 @1", "appeared 10.0.0.2 @1"}));
  round(10, {Device("10.0.0.1", "RX", "a", "1.1", kMac), Device("10.0.0.2", "RX", "b")});
  EXPECT_EQ(events(11), (Lines{"changed 10.0.0.1 @11 software_version:1.0>1.1"}));
  round(20, {Device("10.0.0.2", "RX", "b")});
  EXPECT_EQ(events(31), Lines{});
  EXPECT_EQ(events(32), (Lines{"silent 10.0.0.1 @32 for=22"}));
  // The registry marks it silent at its next detection: no second event.
  round(40, {Device("10.0.0.2", "RX", "b")});
  EXPECT_EQ(events(41), Lines{});
  round(50, {Device("10.0.0.1", "RX", "a", "1.1", kMac), Device("10.0.0.2", "RX", "b")});
  EXPECT_EQ(events(51), (Lines{"back 10.0.0.1 @51 for=40"}));
  // Silent for more than the kept minute: forgotten.
  round(60, {Device("10.0.0.1", "RX", "a", "1.1", kMac)});
  EXPECT_EQ(events(72), (Lines{"silent 10.0.0.2 @72 for=22"}));
  round(140, {Device("10.0.0.1", "RX", "a", "1.1", kMac)});
  EXPECT_EQ(events(141), (Lines{"forgotten 10.0.0.2 @141"}));
  registry.Unsubscribe(feed);
}

}  // namespace
}  // namespace lanspotter::test
