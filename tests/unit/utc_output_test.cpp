#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "diag/local_time.h"
#include "discovery/device_columns.h"
#include "discovery/device_export.h"
#include "discovery/last_seen_text.h"
#include "support/devices.h"
#include "support/scoped_env.h"

namespace lanspotter::test {
namespace {

// The process runs in `zone` while the object lives.
class Zone {
 public:
  explicit Zone(const char* zone) : env_(std::make_unique<ScopedEnv>("TZ", zone)) { tzset(); }
  ~Zone() {
    env_.reset();
    tzset();
  }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  std::unique_ptr<ScopedEnv> env_;
};

std::string LocalText(std::int64_t unixSeconds) {
  const auto time = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Every record carries its answer in Unix time beside the local stamp: CSV and JSON give Unix
// time, the table shows the local time of the zone the program runs in.
TEST(UtcOutput, LastSeenLeavesTheProgramAsUnixTimeInEveryZone) {
  const struct {
    const char* zone;
    // Standard and summer time, seconds east of UTC.
    std::int64_t offsets[2];
  } cases[] = {
      {"Europe/Berlin", {3600, 7200}},
      {"America/New_York", {-18000, -14400}},
      {"UTC", {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const Zone zone(c.zone);
    DeviceRegistry registry;
    const std::int64_t before = std::time(nullptr);
    registry.MergeReceiver(Device("10.0.0.2"));
    const std::int64_t after = std::time(nullptr);
    const DeviceRecord record = *FindDevice(registry, "10.0.0.2");

    EXPECT_GE(record.LastSeenUtc, before);
    EXPECT_LE(record.LastSeenUtc, after);
    // The two stamps are taken one after the other: a second may pass between them.
    const std::int64_t offset = std::int64_t{record.LastSeen} - record.LastSeenUtc;
    EXPECT_TRUE(std::abs(offset - c.offsets[0]) <= 1 || std::abs(offset - c.offsets[1]) <= 1)
        << offset;

    const std::string csv = FormatCsv({record});
    const std::string row = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(row.substr(0, row.find(',')), std::to_string(record.LastSeenUtc));
    const auto json = nlohmann::json::parse(FormatJson({record}));
    EXPECT_EQ(json[0]["LastSeen"], record.LastSeenUtc);
    const auto utc = static_cast<std::time_t>(record.LastSeenUtc);
    std::tm broken{};
    gmtime_r(&utc, &broken);
    char iso[32];
    std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", &broken);
    EXPECT_EQ(json[0]["LastSeenUtc"], iso);

    // The table's cell: the local time of the zone (within the second between the stamps).
    const std::string shown = ShownFieldText(record, DeviceField::LastSeen, LocalClockSeconds());
    EXPECT_TRUE(shown == LocalText(record.LastSeenUtc) ||
                shown == LocalText(record.LastSeenUtc - 1) ||
                shown == LocalText(record.LastSeenUtc + 1))
        << shown << " | " << LocalText(record.LastSeenUtc);
  }
}

TEST(UtcOutput, WritesUnixTimeAsIso8601) {
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1'797'526'399, "2026-12-17T16:53:19Z"},
      {(std::int64_t{1} << 31), "2038-01-19T03:14:08Z"},
      {-1, "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UtcTimeText(c.seconds), c.text);
  }
}

}  // namespace
}  // namespace lanspotter::test
