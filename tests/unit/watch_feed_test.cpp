#include "cli/watch_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/devices.h"

namespace lanspotter::test {
namespace {

constexpr std::int64_t kT0 = 1'780'000'000;
constexpr const char* kMac = "00:1A:2B:3C:4D:5E";
constexpr const char* kOld = "10.0.0.1";
constexpr const char* kNew = "10.0.0.9";

DeviceRecord Rx(const std::string& ip, const std::string& mac = kMac,
                const std::string& version = "1.0") {
  return Device(ip, "RX-300", "rx-roof", version, mac);
}

// What a watch prints of a change, in short: its mark and address, and where a move came from.
std::string Line(const DeviceChange& change) {
  const char* mark = change.Kind == DeviceChangeKind::Added     ? "+"
                     : change.Kind == DeviceChangeKind::Changed ? "~"
                                                                : "-";
  std::string line = std::string(mark) + " " + change.Device.IPAddress;
  if (!change.MovedFrom.empty()) {
    line += " moved from " + change.MovedFrom;
  }
  if (change.Kind != DeviceChangeKind::Removed) {
    line += " " + change.Device.SoftwareVersion;
  }
  return line;
}

struct Step {
  std::int64_t at;  // seconds after kT0
  // A detection: the expiry (silent past 21 s, kept an hour), then a new round.
  bool round;
  std::vector<DeviceRecord> answers;
  std::vector<std::string> lines;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::int64_t grace = 21;
};

// Detections about every ten seconds, as a watch runs them.
const Case kCases[] = {
    {"MovedWhileTheOldAddressFallsSilent",
     {{0, true, {Rx(kOld)}, {"+ 10.0.0.1 1.0"}},
      {10, true, {Rx(kOld)}, {}},
      // The new address waits: the old one still answers within the grace.
      {15, false, {Rx(kNew)}, {}},
      {20, true, {Rx(kNew)}, {}},
      {30, true, {Rx(kNew, kMac, "1.1")}, {}},
      {31, false, {}, {}},
      {32, false, {}, {"~ 10.0.0.9 moved from 10.0.0.1 1.1"}},
      // The old address's silent mark is the move's: no "-".
      {40, true, {Rx(kNew)}, {"~ 10.0.0.9 1.0"}},
      {50, true, {Rx(kNew)}, {}}}},
    {"MovedAfterTheOldAddressWasToldGone",
     {{0, true, {Rx(kOld)}, {"+ 10.0.0.1 1.0"}},
      {10, true, {Rx(kOld)}, {}},
      {20, true, {}, {}},
      {30, true, {}, {}},
      {40, true, {}, {"- 10.0.0.1"}},
      {300, true, {Rx(kNew)}, {"~ 10.0.0.9 moved from 10.0.0.1 1.0"}}}},
    {"TheOldAddressFallsSilentAtTheDetectionThatEndsTheGrace",
     {{0, true, {Rx(kOld)}, {"+ 10.0.0.1 1.0"}},
      {11, true, {Rx(kOld)}, {}},
      {15, false, {Rx(kNew)}, {}},
      {22, true, {Rx(kNew)}, {}},
      {33, true, {Rx(kNew)}, {"~ 10.0.0.9 moved from 10.0.0.1 1.0"}},
      {44, true, {Rx(kNew)}, {}}}},
    {"ALongerGraceHoldsTheOldAddresssSilenceMark",
     {{0, true, {Rx(kOld)}, {"+ 10.0.0.1 1.0"}},
      {10, true, {Rx(kOld)}, {}},
      {15, false, {Rx(kNew)}, {}},
      {20, true, {Rx(kNew)}, {}},
      {30, true, {Rx(kNew)}, {}},
      {40, true, {Rx(kNew)}, {}},
      {50, true, {Rx(kNew)}, {}},
      {60, true, {Rx(kNew)}, {}},
      {70, true, {Rx(kNew)}, {}},
      {71, false, {}, {"~ 10.0.0.9 moved from 10.0.0.1 1.0"}}},
     60},
    {"TwoAnsweringAddressesWithOneMacAreTwoDevices",
     {{0, true, {Rx(kOld)}, {"+ 10.0.0.1 1.0"}},
      {5, false, {Rx(kNew)}, {}},
      // The first address's change waits with the second: either could be the move's.
      {10, true, {Rx(kOld, kMac, "1.1"), Rx(kNew)}, {}},
      {20, true, {Rx(kOld, kMac, "1.1"), Rx(kNew)}, {}},
      {26, false, {}, {}},
      {27, false, {}, {"~ 10.0.0.1 1.1", "+ 10.0.0.9 1.0"}},
      {30, true, {Rx(kOld, kMac, "1.1"), Rx(kNew, kMac, "2.0")}, {"~ 10.0.0.9 2.0"}},
      {40, true, {Rx(kNew, kMac, "2.0")}, {}},
      {50, true, {Rx(kNew, kMac, "2.0")}, {}},
      // Silent past the grace while the other answers: gone, not moved.
      {60, true, {Rx(kNew, kMac, "2.0")}, {"- 10.0.0.1"}}}},
    {"WithoutAMacANewAddressIsANewDevice",
     {{0,
       true,
       {Rx(kOld, ""), Rx("10.0.0.2", "00:00:00:00:00:00")},
       {"+ 10.0.0.1 1.0", "+ 10.0.0.2 1.0"}},
      {10, true, {Rx(kOld, ""), Rx("10.0.0.2", "00:00:00:00:00:00")}, {}},
      {15,
       false,
       {Rx(kNew, ""), Rx("10.0.0.8", "00:00:00:00:00:00")},
       {"+ 10.0.0.9 1.0", "+ 10.0.0.8 1.0"}},
      {20, true, {Rx(kNew, ""), Rx("10.0.0.8", "00:00:00:00:00:00")}, {}},
      {30, true, {Rx(kNew, ""), Rx("10.0.0.8", "00:00:00:00:00:00")}, {}},
      {40,
       true,
       {Rx(kNew, ""), Rx("10.0.0.8", "00:00:00:00:00:00")},
       {"- 10.0.0.1", "- 10.0.0.2"}}}},
    {"TheOldAddressAnsweringAgainIsADeviceOfItsOwn",
     {{0, true, {Rx(kOld)}, {"+ 10.0.0.1 1.0"}},
      {10, true, {Rx(kOld)}, {}},
      {15, false, {Rx(kNew)}, {}},
      {20, true, {Rx(kNew)}, {}},
      {32, false, {}, {"~ 10.0.0.9 moved from 10.0.0.1 1.0"}},
      // Before its silent mark, from another device with the same MAC: it waits the grace too.
      {35, false, {Rx(kOld, kMac, "3.0")}, {}},
      {40, true, {Rx(kOld, kMac, "3.0"), Rx(kNew)}, {}},
      {57, false, {}, {"+ 10.0.0.1 3.0"}}}},
};

TEST(WatchFeed, FoldsAMoveIntoOneLine) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::int64_t now = kT0;
    DeviceRegistry registry([&] { return now; }, [&] { return now; });
    cli::WatchFeed feed(registry, c.grace);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.at);
      now = kT0 + step.at;
      if (step.round) {
        registry.ExpireReceivers(kSilenceLimit, SilentDevices::KeepFor(3600));
        registry.StartPingRound();
      }
      for (const DeviceRecord& answer : step.answers) {
        registry.MergeReceiver(answer);
      }
      std::vector<std::string> lines;
      for (const DeviceChange& change : feed.Step(now)) {
        lines.push_back(Line(change));
      }
      EXPECT_EQ(lines, step.lines);
    }
  }
}

}  // namespace
}  // namespace lanspotter::test
