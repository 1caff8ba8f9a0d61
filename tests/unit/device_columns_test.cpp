#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/device_columns.h"

namespace lanspotter::test {
namespace {

std::vector<std::string> Captions(const DeviceColumns& columns) {
  std::vector<std::string> captions;
  for (int column = 0; column < columns.Count(); ++column) {
    captions.emplace_back(FieldCaption(columns.FieldAt(column)));
  }
  return captions;
}

TEST(DeviceColumns, OptionalColumnsFollowTheFixedOnesInOrder) {
  const std::vector<std::string> fixed = {"Device Type", "IP-Address", "Hostname",
                                          "Software-Version", "MAC-Address"};
  struct Case {
    bool uptime, temperature;
    std::vector<std::string> extra;
    int uptimeColumn, temperatureColumn;
  };
  const Case cases[] = {
      {false, false, {}, -1, -1},
      {true, false, {"Uptime"}, 5, -1},
      {false, true, {"Temperature"}, -1, 5},
      {true, true, {"Uptime", "Temperature"}, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "uptime " << c.uptime << " temperature " << c.temperature);
    const DeviceColumns columns(c.uptime, c.temperature);
    std::vector<std::string> expected = fixed;
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Captions(columns), expected);
    EXPECT_EQ(columns.ColumnOf(DeviceField::Uptime), c.uptimeColumn);
    EXPECT_EQ(columns.ColumnOf(DeviceField::Temperature), c.temperatureColumn);
    EXPECT_EQ(columns.Shows(DeviceField::Uptime), c.uptime);
    EXPECT_EQ(columns.Shows(DeviceField::Temperature), c.temperature);
    // Each shown field's column holds that field, and back.
    for (int column = 0; column < columns.Count(); ++column) {
      EXPECT_EQ(columns.ColumnOf(columns.FieldAt(column)), column);
    }
  }
  EXPECT_EQ(DeviceColumns(), DeviceColumns(false, false));
  const DeviceColumns lastSeen(false, true, true);
  EXPECT_EQ(Captions(lastSeen).back(), "Last Seen");
  EXPECT_EQ(lastSeen.ColumnOf(DeviceField::LastSeen), 6) << "after Temperature";
  EXPECT_EQ(DeviceColumns(true, true, true).ColumnOf(DeviceField::LastSeen), 7);
}

TEST(DeviceColumns, EachFieldReadsItsOwnMember) {
  DeviceRecord record;
  record.DeviceType = "RX-300";
  record.IPAddress = "10.0.0.1";
  record.Hostname = "rx-roof";
  record.SoftwareVersion = "2.1";
  record.MACAddress = "AA:BB";
  record.Uptime = "3d";
  record.Temperature = "41.5";
  const DeviceColumns all(true, true);
  std::vector<std::string> texts;
  for (int column = 0; column < all.Count(); ++column) {
    texts.push_back(FieldText(record, all.FieldAt(column)));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"RX-300", "10.0.0.1", "rx-roof", "2.1", "AA:BB", "3d",
                                             "41.5"}));
  // Last Seen has no text of its own: the table shows its stamp as local time.
  record.LastSeen = 86400 + 3600 + 2 * 60 + 3;
  EXPECT_EQ(FieldText(record, DeviceField::LastSeen), "");
  EXPECT_EQ(ShownFieldText(record, DeviceField::LastSeen, record.LastSeen), "1970-01-02 01:02:03");
  EXPECT_EQ(ShownFieldText(record, DeviceField::Hostname, 0), "rx-roof");
}

}  // namespace
}  // namespace lanspotter::test
