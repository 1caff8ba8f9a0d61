#include "discovery/device_notices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/devices.h"

namespace lanspotter {
namespace {

using test::Device;

std::vector<DeviceRecord> Many(int count, int first = 1) {
  std::vector<DeviceRecord> devices;
  for (int i = first; i < first + count; ++i) {
    devices.push_back(Device("10.77.0." + std::to_string(i), "RX-300", "rx-" + std::to_string(i)));
  }
  return devices;
}

TEST(NoticeThrottle, AtMostOneNoticeInTenSecondsWithBurstsFolded) {
  const struct Step {
    std::int64_t at;  // ms
    DeviceArrivals add;
    std::optional<std::string> notice;
  } steps[] = {
      {0, {}, std::nullopt},
      {1000,
       {{Device("10.77.0.21", "RX-300", "rx-roof")}, {}},
       "RX-300 rx-roof (10.77.0.21) appeared"},
      {2000, {Many(12), {}}, std::nullopt},
      {9000, {{}, Many(3, 30)}, std::nullopt},
      {10999, {}, std::nullopt},
      {11000, {}, "12 devices appeared\n3 devices fell silent"},
      {12000, {{}, {Device("10.77.0.5", "RX-10", "")}}, std::nullopt},
      {21000, {}, "RX-10 (10.77.0.5) fell silent"},
      // A quiet spell: the next change is told at once.
      {60000, {Many(2), {}}, "2 devices appeared"},
  };
  NoticeThrottle throttle;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    throttle.Add(step.add);
    EXPECT_EQ(throttle.Take(step.at), step.notice);
  }
  EXPECT_EQ(throttle.DueAt(), std::nullopt) << "nothing left waiting";
}

TEST(NoticeThrottle, TheDueTimeIsTenSecondsAfterTheLastNotice) {
  NoticeThrottle throttle;
  throttle.Add({Many(1), {}});
  ASSERT_TRUE(throttle.Take(5000));
  EXPECT_EQ(throttle.DueAt(), std::nullopt);
  throttle.Add({{}, Many(1)});
  EXPECT_EQ(throttle.DueAt(), 15000);
  EXPECT_EQ(throttle.Take(14999), std::nullopt);
  EXPECT_EQ(throttle.Take(15000), "RX-300 rx-1 (10.77.0.1) fell silent");
}

TEST(NoticeThrottle, DeviceTextsStayOnOneLine) {
  const struct {
    DeviceRecord device;
    std::string line;
  } cases[] = {
      {Device("10.77.0.9", "RX\n300", "rx\r\x1b[2Jroof"),
       "RX 300 rx  [2Jroof (10.77.0.9) appeared"},
      {Device("10.77.0.9", "", ""), "(10.77.0.9) appeared"},
      {Device("10.77.0.9", "RX-300", ""), "RX-300 (10.77.0.9) appeared"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoticeLine({c.device}, "appeared"), c.line);
  }
}

TEST(ArrivalWatch, TellsAppearedAndSilentDevicesAndStartsAfreshAfterForget) {
  ArrivalWatch watch;
  const auto addresses = [](const std::vector<DeviceRecord>& devices) {
    std::vector<std::string> out;
    for (const DeviceRecord& d : devices) {
      out.push_back(d.IPAddress);
    }
    return out;
  };
  DeviceArrivals seen = watch.Look(Many(2));
  EXPECT_EQ(addresses(seen.Appeared), (std::vector<std::string>{"10.77.0.1", "10.77.0.2"}));
  EXPECT_TRUE(seen.FellSilent.empty());

  std::vector<DeviceRecord> now = Many(1, 2);
  now.front().SoftwareVersion = "2.0";  // a change is neither
  now.push_back(Device("10.77.0.3"));
  seen = watch.Look(now);
  EXPECT_EQ(addresses(seen.Appeared), std::vector<std::string>{"10.77.0.3"});
  EXPECT_EQ(addresses(seen.FellSilent), std::vector<std::string>{"10.77.0.1"});

  watch.Forget();
  seen = watch.Look(Many(5));
  EXPECT_TRUE(seen.Appeared.empty()) << "the devices there when watching began";
  EXPECT_TRUE(seen.FellSilent.empty());
  EXPECT_EQ(addresses(watch.Look(Many(6)).Appeared), std::vector<std::string>{"10.77.0.6"});
}

}  // namespace
}  // namespace lanspotter
