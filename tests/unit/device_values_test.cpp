#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/device_values.h"
#include "discovery/receiver.h"
#include "support/devices.h"

namespace lanspotter::test {
namespace {

TEST(DeviceValues, ReadsEveryUptimeFormDevicesSend) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> seconds;
  };
  constexpr std::int64_t kDay = 86400;
  const Case cases[] = {
      {"3d 04:05", 3 * kDay + 4 * 3600 + 5 * 60},
      {"3 days 04:05", 3 * kDay + 4 * 3600 + 5 * 60},
      {"3d04:05", 3 * kDay + 4 * 3600 + 5 * 60},
      {"1 day 00:01", kDay + 60},
      {"1d", kDay},
      {"109d", 109 * kDay},
      {"2d 01:02:03", 2 * kDay + 3723},
      {"04:05:06", 4 * 3600 + 5 * 60 + 6},
      {"4:5:6", 4 * 3600 + 5 * 60 + 6},
      {"04:05", 4 * 3600 + 5 * 60},
      {"100:00:00", 360000},
      {"12345", 12345},
      {" 77 ", 77},
      {"\t77", 77},
      {"0", 0},
      {"5h 3m", 5 * 3600 + 3 * 60},
      {"5h3m", 5 * 3600 + 3 * 60},
      {"1h 3m", 3780},
      {"24h", kDay},
      {"90m", 5400},
      {"12s", 12},
      {"5s", 5},
      {"3 days 4 hours 5 minutes 6 seconds", 3 * kDay + 4 * 3600 + 5 * 60 + 6},
      {"2 Days 3 Hrs", 2 * kDay + 3 * 3600},
      {"1d 30m", kDay + 1800},
      {"1D 2H", kDay + 7200},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"d", std::nullopt},
      {"3d 24:00", std::nullopt},
      {"5h 60m", std::nullopt},
      {"3m 5h", std::nullopt},
      {"1d 1d", std::nullopt},
      {"5h 04:05", std::nullopt},
      {"04:05 3s", std::nullopt},
      {"3 04:05", std::nullopt},
      {"04:60", std::nullopt},
      {"04:05:60", std::nullopt},
      {"04:123", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"1.5h", std::nullopt},
      {"3x 04:05", std::nullopt},
      {"04:", std::nullopt},
      {":05", std::nullopt},
      {"9999999999999999999", std::nullopt},
      {"9999999999999d", std::nullopt},
      {"up 3 days", std::nullopt},
      {"forever", std::nullopt},
      {"3 fortnights", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseUptime(c.text), c.seconds) << '"' << c.text << '"';
  }
}

TEST(DeviceValues, TakesATemperatureOnlyAsAWholeFiniteNumber) {
  struct Case {
    const char* text;
    std::optional<double> celsius;
  };
  const Case cases[] = {
      {"40", 40.0},           {"48.3", 48.3},        {"-5", -5.0},
      {"+7.5", 7.5},          {" 41 ", 41.0},        {".5", 0.5},
      {"-0.5", -0.5},         {"", std::nullopt},    {"48.3 C", std::nullopt},
      {"hot", std::nullopt},  {"nan", std::nullopt}, {"NaN", std::nullopt},
      {"-nan", std::nullopt}, {"inf", std::nullopt}, {"-inf", std::nullopt},
      {"+inf", std::nullopt}, {"1e3", std::nullopt}, {"1e999", std::nullopt},
      {"+-1", std::nullopt},  {"--1", std::nullopt}, {"++1", std::nullopt},
      {"0x10", std::nullopt}, {"1,5", std::nullopt}, {"4 2", std::nullopt},
      {".", std::nullopt},    {"-", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTemperature(c.text), c.celsius) << '"' << c.text << '"';
  }
  // Far past the largest double: no infinity comes out of digits alone.
  EXPECT_EQ(ParseTemperature(std::string(400, '9')), std::nullopt);
}

TEST(DeviceValues, ReadsAMacAddressInItsUsualSpellings) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> mac;
  };
  const Case cases[] = {
      {"00:11:22:aa:bb:cc", 0x001122AABBCCu},
      {"00:11:22:AA:BB:CC", 0x001122AABBCCu},
      {"00-11-22-aa-bb-cc", 0x001122AABBCCu},
      {"0:11:22:a:bb:c", 0x0011220ABB0Cu},
      {"0011.22aa.bbcc", 0x001122AABBCCu},
      {"001122aabbcc", 0x001122AABBCCu},
      {" ff:ff:ff:ff:ff:ff ", 0xFFFFFFFFFFFFu},
      {"", std::nullopt},
      {"AA:BB", std::nullopt},
      {"00:11:22:aa:bb", std::nullopt},
      {"00:11:22:aa:bb:cc:dd", std::nullopt},
      {"00:11-22:aa:bb:cc", std::nullopt},
      {"000:11:22:aa:bb:cc", std::nullopt},
      {"00:11:22:aa:bb:cg", std::nullopt},
      {"00::22:aa:bb:cc", std::nullopt},
      {"0011.22aa.bbc", std::nullopt},
      {"001122aabbc", std::nullopt},
      {"001122aabbccd", std::nullopt},
      {"n/a", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseMac(c.text), c.mac) << '"' << c.text << '"';
  }
  EXPECT_EQ(MacText(0x001122AABBCCu), "00:11:22:aa:bb:cc");
  EXPECT_EQ(MacText(0), "00:00:00:00:00:00");
}

TEST(DeviceValues, SplitsAVersionIntoComparableParts) {
  struct Case {
    const char* text;
    std::vector<std::uint16_t> parts;
  };
  constexpr std::uint16_t kBeyond = VersionParts::kBeyond;
  const Case cases[] = {
      {"2.10.3-rc1", {2, 10, 3}},
      {"1.02", {1, 2}},
      {"10.0.0.1", {10, 0, 0, 1}},
      {"1.2.3.4.5", {1, 2, 3, 4}},
      {"3", {3}},
      {"3.", {3}},
      {"3..4", {3}},
      {"65534.1", {65534, 1}},
      {"65535.1", {kBeyond}},
      {"2.99999999999999999999.7", {2, kBeyond}},
      {"v1.2", {}},
      {"", {}},
      {"beta", {}},
  };
  for (const Case& c : cases) {
    const VersionParts parts = ParseVersion(c.text);
    EXPECT_EQ(
        std::vector<std::uint16_t>(parts.Numbers.begin(), parts.Numbers.begin() + parts.Count),
        c.parts)
        << '"' << c.text << '"';
  }
}

// The registry reads the values as a reply comes and again when a text changes: what the record
// holds is what its texts say.
TEST(DeviceValues, TheRegistryReadsThemOnEveryMerge) {
  DeviceRegistry registry;
  registry.MergeReceiver(
      Device("10.0.0.2", "RX-300", "rx-roof", "2.4.1", "00-11-22-AA-BB-CC", "3d 04:05", "48.3"));
  DeviceValues values = FindDevice(registry, "10.0.0.2")->Values;
  EXPECT_EQ(values.UptimeSeconds(), 3 * 86400 + 4 * 3600 + 5 * 60);
  EXPECT_EQ(values.TemperatureCelsius(), 48.3);
  EXPECT_EQ(values.Mac(), 0x001122AABBCCu);
  EXPECT_EQ(values.Version().Count, 3);

  registry.MergeReceiver(Device("10.0.0.2", "RX-300", "rx-roof", "beta", "", "soon", "nan"));
  values = FindDevice(registry, "10.0.0.2")->Values;
  EXPECT_EQ(values.UptimeSeconds(), std::nullopt);
  EXPECT_EQ(values.TemperatureCelsius(), std::nullopt);
  EXPECT_EQ(values.Mac(), std::nullopt);
  EXPECT_EQ(values.Version().Count, 0);
  // As a record made from the same texts: the values carry nothing the texts do not say.
  DeviceRecord bare;
  bare.IPAddress = "10.0.0.2";
  bare.Temperature = "nan";
  ReadValues(bare);
  EXPECT_EQ(values, bare.Values);
}

}  // namespace
}  // namespace lanspotter::test
