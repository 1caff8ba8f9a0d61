#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_sort_key.h"

namespace lanspotter::test {
namespace {

// (field, values in ascending order): each value sorts before every later one ascending, after
// it descending; the empty value is last both ways.
TEST(DeviceSortKey, OrdersEachColumnByItsKindWithEmptyValuesLast) {
  struct Case {
    DeviceField field;
    std::vector<std::string> ascending;
  };
  const Case cases[] = {
      {DeviceField::IPAddress,
       {"9.0.0.1", "10.0.0.2", "10.0.0.10", "10.0.1.1", "192.168.0.1", "10.0.0", "n/a"}},
      {DeviceField::SoftwareVersion,
       {"1.2", "1.2.1", "1.10", "2.0", "2.0-rc", "3.9.8", "10.0.0", "10.0.0.1", "beta"}},
      {DeviceField::Uptime,
       {"12s", "5m", "1h 3m", "04:05", "1d", "1d 00:01", "3d 04:05", "10d", "109d", "forever"}},
      {DeviceField::Temperature, {"-5", "-0.5", "+7.25", "9", "38.0", "48.3 C", "100.0", "hot"}},
      {DeviceField::Hostname, {"alpha", "Bravo", "charlie", "rx-roof"}},
      {DeviceField::DeviceType, {"MicroRX", "rx-300", "RX-310"}},
      {DeviceField::MACAddress, {"00:11", "aa:bb", "AA:BC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FieldCaption(c.field)));
    std::vector<std::string> values = c.ascending;
    values.push_back("");
    for (std::size_t i = 0; i < values.size(); ++i) {
      for (std::size_t j = 0; j < values.size(); ++j) {
        const std::string& a = values[i];
        const std::string& b = values[j];
        const bool emptyLast = b.empty() && !a.empty();
        EXPECT_EQ(SortsBefore(c.field, a, b, true), i < j) << a << " | " << b;
        EXPECT_EQ(SortsBefore(c.field, a, b, false), emptyLast || (!a.empty() && j < i))
            << a << " | " << b << " descending";
      }
    }
    // A sort by the key gives the table's order from any start.
    std::vector<std::string> shuffled(values.rbegin(), values.rend());
    std::stable_sort(shuffled.begin(), shuffled.end(), [&](const auto& a, const auto& b) {
      return SortsBefore(c.field, a, b, true);
    });
    EXPECT_EQ(shuffled, values);
  }
}

TEST(DeviceSortKey, EqualValuesCompareEqual) {
  EXPECT_EQ(CompareFieldValues(DeviceField::SoftwareVersion, "1.02", "1.2"), 0);
  EXPECT_EQ(CompareFieldValues(DeviceField::Hostname, "RX-Roof", "rx-roof"), 0);
  EXPECT_EQ(CompareFieldValues(DeviceField::Uptime, "1d", "24h"), 0);
  EXPECT_EQ(CompareFieldValues(DeviceField::Temperature, "38", "38.0"), 0);
}

// (a, b) stamps of two answers: the later one sorts after, also across the 32-bit wrap.
TEST(DeviceSortKey, LastSeenStampsCompareByTime) {
  const struct {
    std::int32_t a, b;
    int order;
  } cases[] = {
      {100, 200, -1},
      {200, 100, 1},
      {7, 7, 0},
      {-5, 5, -1},
      {INT32_MAX, INT32_MIN, -1},
      {INT32_MAX - 10, INT32_MIN + 10, -1},
      {INT32_MIN + 10, INT32_MAX - 10, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareLastSeen(c.a, c.b), c.order) << c.a << " | " << c.b;
  }
}

}  // namespace
}  // namespace lanspotter::test
