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

// What the desktop is told, from the feed: added and answering again is "appeared"; removed or
// marked silent is "fell silent", once; a reset batch tells only what differs from before.
TEST(ArrivalWatch, TellsAppearedAndFellSilentFromTheFeed) {
  using K = DeviceChangeKind;
  const auto silent = [](DeviceRecord r) {
    r.Silent = true;
    return r;
  };
  const auto change = [](K kind, DeviceRecord device, FieldSet fields = {}) {
    return FeedChange{kind, fields, kind == K::Removed ? RemovalCause::Expired : RemovalCause::None,
                      std::move(device)};
  };
  const auto reset = [](std::vector<DeviceRecord> snapshot) {
    DeviceChangeBatch batch;
    batch.Reset = true;
    batch.Snapshot = std::move(snapshot);
    return batch;
  };
  const auto changes = [](std::vector<FeedChange> list) {
    DeviceChangeBatch batch;
    batch.Changes = std::move(list);
    return batch;
  };
  const DeviceRecord a = Device("10.77.0.1", "RX-300", "rx-a");
  const DeviceRecord b = Device("10.77.0.2", "RX-300", "rx-b");
  const DeviceRecord c = Device("10.77.0.3", "RX-300", "rx-c");
  const struct {
    const char* name;
    DeviceChangeBatch batch;
    std::vector<std::string> appeared;
    std::vector<std::string> fellSilent;
  } steps[] = {
      {"the first batch: everything there has appeared",
       reset({a, b}),
       {a.IPAddress, b.IPAddress},
       {}},
      {"added", changes({change(K::Added, c)}), {c.IPAddress}, {}},
      {"a change of another field is neither",
       changes({change(K::Changed, a, FieldSet{DeviceField::Hostname})}),
       {},
       {}},
      {"removed", changes({change(K::Removed, b)}), {}, {b.IPAddress}},
      {"marked silent",
       changes({change(K::Changed, silent(c), FieldSet::Silent())}),
       {},
       {c.IPAddress}},
      {"a silent one removed is no news", changes({change(K::Removed, silent(c))}), {}, {}},
      {"added while silent is no news", changes({change(K::Added, silent(c))}), {}, {}},
      {"answers again", changes({change(K::Changed, c, FieldSet::Silent())}), {c.IPAddress}, {}},
      {"a reset tells what differs", reset({silent(a), b, c}), {b.IPAddress}, {a.IPAddress}},
      {"a reset without them", reset({}), {}, {b.IPAddress, c.IPAddress}},
  };
  ArrivalWatch watch;
  const auto addresses = [](const std::vector<DeviceRecord>& devices) {
    std::vector<std::string> out;
    for (const DeviceRecord& d : devices) {
      out.push_back(d.IPAddress);
    }
    return out;
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const DeviceArrivals seen = watch.Apply(step.batch);
    EXPECT_EQ(addresses(seen.Appeared), step.appeared);
    EXPECT_EQ(addresses(seen.FellSilent), step.fellSilent);
  }
}

}  // namespace
}  // namespace lanspotter
