#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "discovery/device_sort_key.h"

namespace lanspotter::test {
namespace {

// A record whose `field` (one with a text) holds `text`, its values read as the registry reads
// them.
DeviceRecord WithField(DeviceField field, const std::string& text) {
  static constexpr std::string DeviceRecord::*kTexts[] = {
      &DeviceRecord::DeviceType,      &DeviceRecord::IPAddress,  &DeviceRecord::Hostname,
      &DeviceRecord::SoftwareVersion, &DeviceRecord::MACAddress, &DeviceRecord::Uptime,
      &DeviceRecord::Temperature};
  DeviceRecord r;
  r.*kTexts[static_cast<std::size_t>(field)] = text;
  ReadValues(r);
  return r;
}

DeviceRecord SeenAt(std::int64_t utc) {
  DeviceRecord r;
  r.LastSeenUtc = utc;
  return r;
}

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
       {"12s", "5m", "1h 3m", "04:05", "5h 3m", "1d", "1d 00:01", "3 days 04:05", "10d", "109d",
        "forever"}},
      // A temperature that is no finite number sorts with the texts that are none: after every
      // number, never beside one.
      {DeviceField::Temperature,
       {"-5", "-0.5", "+7.25", "9", "38.0", "100.0", "1e999", "48.3 C", "hot", "inf", "nan"}},
      {DeviceField::Hostname, {"alpha", "Bravo", "charlie", "rx-roof"}},
      {DeviceField::DeviceType, {"MicroRX", "rx-300", "RX-310"}},
      {DeviceField::MACAddress,
       {"00:11:22:33:44:55", "00-11-22-33-44-56", "0011.2233.4457", "aa:bb:cc:dd:ee:ff", "00:11",
        "aa:bb", "AA:BC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FieldCaption(c.field)));
    std::vector<DeviceRecord> records;
    for (const std::string& text : c.ascending) {
      records.push_back(WithField(c.field, text));
    }
    records.push_back(WithField(c.field, ""));
    for (std::size_t i = 0; i < records.size(); ++i) {
      for (std::size_t j = 0; j < records.size(); ++j) {
        const DeviceRecord& a = records[i];
        const DeviceRecord& b = records[j];
        const std::string& textA = FieldText(a, c.field);
        const std::string& textB = FieldText(b, c.field);
        const bool emptyLast = textB.empty() && !textA.empty();
        EXPECT_EQ(SortsBefore(c.field, a, b, true), i < j) << textA << " | " << textB;
        EXPECT_EQ(SortsBefore(c.field, a, b, false), emptyLast || (!textA.empty() && j < i))
            << textA << " | " << textB << " descending";
      }
    }
    // A sort by the key gives the table's order from any start.
    std::vector<DeviceRecord> shuffled(records.rbegin(), records.rend());
    std::stable_sort(shuffled.begin(), shuffled.end(), [&](const auto& a, const auto& b) {
      return SortsBefore(c.field, a, b, true);
    });
    EXPECT_EQ(shuffled, records);
  }
}

TEST(DeviceSortKey, EqualValuesCompareEqual) {
  const struct {
    DeviceField field;
    const char* a;
    const char* b;
  } cases[] = {
      {DeviceField::SoftwareVersion, "1.02", "1.2"},
      {DeviceField::Hostname, "RX-Roof", "rx-roof"},
      {DeviceField::Uptime, "1d", "24h"},
      {DeviceField::Uptime, "86400", "1 day"},
      {DeviceField::Temperature, "38", "38.0"},
      {DeviceField::MACAddress, "00:11:22:AA:BB:CC", "0011.22aa.bbcc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareFields(c.field, WithField(c.field, c.a), WithField(c.field, c.b)), 0)
        << c.a << " | " << c.b;
  }
}

// Answers sort by their time in UTC, also past the end of the 32-bit range (2038) where the
// local stamp wraps.
TEST(DeviceSortKey, LastSeenSortsByTheTimeOfTheAnswer) {
  constexpr std::int64_t k2038 = std::int64_t{1} << 31;
  const std::vector<std::int64_t> ascending = {0, 1'797'526'399, k2038 - 10, k2038 + 10,
                                               (std::int64_t{1} << 32) + 5};
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      const DeviceRecord a = SeenAt(ascending[i]);
      const DeviceRecord b = SeenAt(ascending[j]);
      EXPECT_EQ(SortsBefore(DeviceField::LastSeen, a, b, true), i < j) << i << " | " << j;
      EXPECT_EQ(SortsBefore(DeviceField::LastSeen, a, b, false), j < i) << i << " | " << j;
    }
  }
}

// Texts a device may send to confuse a sort: not-a-numbers, infinities, overflows, spellings
// that read as the same value, bytes that are no text, and random runs of the characters the
// readers look for.
std::vector<std::string> HostileTexts() {
  std::vector<std::string> texts = {"",
                                    " ",
                                    "nan",
                                    "NaN",
                                    "-nan",
                                    "inf",
                                    "-inf",
                                    "1e999",
                                    "-1e999",
                                    "1e3",
                                    "5",
                                    "99",
                                    "-0",
                                    "0",
                                    "+0",
                                    "0.0",
                                    "48.3 C",
                                    "hot",
                                    "1d",
                                    "24h",
                                    "86400",
                                    "3d 04:05",
                                    "3d 24:00",
                                    "04:60",
                                    "forever",
                                    "1.10",
                                    "1.9",
                                    "1.02",
                                    "1.2",
                                    "v1",
                                    "65535.1",
                                    "65534.9",
                                    "65536",
                                    "99999999999999999999",
                                    "99999999999999999999.1",
                                    "00:11:22:aa:bb:cc",
                                    "00-11-22-AA-BB-CC",
                                    "0011.22aa.bbcc",
                                    "AA:BB",
                                    "10.0.0.1",
                                    "010.0.0.1",
                                    "10.0.0.256",
                                    "9.0.0.1",
                                    "a",
                                    "A",
                                    std::string("\xff\x00", 2),
                                    "\xc3\xa9",
                                    "0x10"};
  std::mt19937 random(26);
  const std::string alphabet = "0123456789.:- dhmsaAfF+en";
  std::uniform_int_distribution<std::size_t> length(1, 8);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int n = 0; n < 40; ++n) {
    std::string text(length(random), ' ');
    for (char& c : text) {
      c = alphabet[pick(random)];
    }
    texts.push_back(text);
  }
  return texts;
}

// Every comparison the table's sort uses is a strict weak order, in both directions: never
// a < a; a < b excludes b < a; a < b < c gives a < c; and "neither before the other" is
// transitive, so that equal values form classes. Otherwise a sort may answer with any order or
// read out of bounds.
TEST(DeviceSortKey, EveryOrderIsAStrictWeakOrderOverHostileValues) {
  const std::vector<std::string> texts = HostileTexts();
  const std::int64_t kStamps[] = {std::numeric_limits<std::int64_t>::min(),
                                  -1,
                                  0,
                                  (std::int64_t{1} << 31) - 1,
                                  std::int64_t{1} << 31,
                                  std::numeric_limits<std::int64_t>::max()};
  for (std::size_t f = 0; f < kDeviceFieldCount; ++f) {
    const auto field = static_cast<DeviceField>(f);
    std::vector<DeviceRecord> records;
    if (field == DeviceField::LastSeen) {
      for (const std::int64_t stamp : kStamps) {
        records.push_back(SeenAt(stamp));
      }
    } else {
      for (const std::string& text : texts) {
        records.push_back(WithField(field, text));
      }
    }
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(std::string(FieldCaption(field)) + (ascending ? " ascending" : " descending"));
      const std::size_t n = records.size();
      std::vector<char> before(n * n);
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
          before[i * n + j] = SortsBefore(field, records[i], records[j], ascending);
        }
      }
      const auto text = [&](std::size_t i) { return FieldText(records[i], field); };
      int faults = 0;
      for (std::size_t i = 0; i < n && faults < 5; ++i) {
        if (before[i * n + i]) {
          ++faults;
          ADD_FAILURE() << "irreflexive: " << text(i);
        }
        for (std::size_t j = 0; j < n; ++j) {
          if (before[i * n + j] && before[j * n + i]) {
            ++faults;
            ADD_FAILURE() << "asymmetric: " << text(i) << " | " << text(j);
          }
          for (std::size_t k = 0; k < n; ++k) {
            if (before[i * n + j] && before[j * n + k] && !before[i * n + k]) {
              ++faults;
              ADD_FAILURE() << "transitive: " << text(i) << " | " << text(j) << " | " << text(k);
            }
            const bool ijEqual = !before[i * n + j] && !before[j * n + i];
            const bool jkEqual = !before[j * n + k] && !before[k * n + j];
            const bool ikEqual = !before[i * n + k] && !before[k * n + i];
            if (ijEqual && jkEqual && !ikEqual) {
              ++faults;
              ADD_FAILURE() << "incomparability: " << text(i) << " | " << text(j) << " | "
                            << text(k);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace lanspotter::test
