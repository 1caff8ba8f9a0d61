#include "config/table_layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/settings_file.h"
#include "support/files.h"

namespace lanspotter {
namespace {

using Widths = std::array<int, kTableFieldCount>;

constexpr int kType = 0;
constexpr int kAddress = 1;
constexpr int kHost = 2;
constexpr int kUptime = 5;
constexpr int kTemperature = 6;
constexpr int kLastSeen = 7;

Widths WidthsOf(std::initializer_list<std::pair<int, int>> set) {
  Widths widths{};
  for (const auto& [field, width] : set) {
    widths[static_cast<std::size_t>(field)] = width;
  }
  return widths;
}

TEST(TableLayoutValues, ColumnWidthsKeepWhatIsUsableFieldByField) {
  const struct {
    const char* value;
    Widths expected;
  } cases[] = {
      {"", {}},
      {"Hostname:240", WidthsOf({{kHost, 240}})},
      {"Hostname:240,Uptime:80", WidthsOf({{kHost, 240}, {kUptime, 80}})},
      {" Hostname : 240 ,LastSeen:150", WidthsOf({{kLastSeen, 150}})},
      {"Hostname:-240,Uptime:80", WidthsOf({{kUptime, 80}})},
      {"Hostname:99999999999,Uptime:80", WidthsOf({{kUptime, 80}})},
      {"Hostname:10001,Uptime:10000", WidthsOf({{kUptime, 10000}})},
      {"Hostname:19,Uptime:20", WidthsOf({{kUptime, 20}})},
      {"Colour:240,Uptime:80", WidthsOf({{kUptime, 80}})},
      {"Hostname:240,Hostname:300,Uptime:80", WidthsOf({{kUptime, 80}})},
      {"Hostname:240x,Uptime,:80,Uptime:", {}},
      {"hostname:240", {}},
      {",,,DeviceType:100,", WidthsOf({{kType, 100}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseColumnWidths(c.value), c.expected) << c.value;
  }
}

TEST(TableLayoutValues, ColumnOrderIsEveryFieldOnce) {
  const std::vector<int> own;
  const std::vector<int> addressFirst{1, 0, 2, 3, 4, 5, 6, 7};
  const struct {
    const char* value;
    std::vector<int> expected;
  } cases[] = {
      {"", own},
      {"DeviceType,IPAddress", own},
      {"IPAddress", addressFirst},
      {"IPAddress,DeviceType", addressFirst},
      {"IPAddress,IPAddress,Colour,,DeviceType", addressFirst},
      {"LastSeen,Temperature,Uptime,MACAddress,SoftwareVersion,Hostname,IPAddress,DeviceType",
       {7, 6, 5, 4, 3, 2, 1, 0}},
      {"Temperature", {6, 0, 1, 2, 3, 4, 5, 7}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseColumnOrder(c.value), c.expected) << c.value;
  }
}

TEST(TableLayoutValues, SortColumnAndOrder) {
  const struct {
    const char* value;
    int field;
  } columns[] = {
      {"", -1}, {"Hostname", kHost}, {"Temperature", kTemperature}, {"Colour", -1}, {"2", -1}};
  for (const auto& c : columns) {
    EXPECT_EQ(ParseSortColumn(c.value), c.field) << c.value;
  }
  const struct {
    const char* value;
    bool descending;
  } orders[] = {{"descending", true}, {"ascending", false}, {"", false}, {"DESC", false}};
  for (const auto& c : orders) {
    EXPECT_EQ(ParseSortDescending(c.value), c.descending) << c.value;
  }
}

TEST(TableLayoutValues, EveryColumnButTheAddressMayBeHidden) {
  using Hidden = std::array<bool, kTableFieldCount>;
  const Hidden typeAndMac{true, false, false, false, true, false, false, false};
  const struct {
    const char* value;
    Hidden expected;
  } cases[] = {
      {"", {}},
      {"DeviceType,MACAddress", typeAndMac},
      {" MACAddress , DeviceType,DeviceType", typeAndMac},
      // The address is the row's key; the optional columns have options of their own.
      {"IPAddress,Uptime,Temperature,LastSeen,Colour,,macaddress", {}},
      {"Hostname,SoftwareVersion", {false, false, true, true, false, false, false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHiddenColumns(c.value), c.expected) << c.value;
  }
  EXPECT_EQ(FormatHiddenColumns({}), "");
  EXPECT_EQ(FormatHiddenColumns(typeAndMac), "DeviceType,MACAddress");
  EXPECT_EQ(FormatHiddenColumns(Hidden{true, true, false, false, false, true, true, true}),
            "DeviceType");
}

TEST(TableLayoutValues, FormattedValuesReadBackAndTheOwnLayoutIsEmpty) {
  EXPECT_EQ(FormatColumnWidths({}), "");
  EXPECT_EQ(FormatColumnOrder({}), "");
  EXPECT_EQ(FormatColumnOrder({0, 1, 2, 3, 4, 5, 6, 7}), "");
  EXPECT_EQ(FormatSortColumn(-1), "");
  EXPECT_EQ(FormatSortColumn(8), "");

  const Widths widths = WidthsOf({{kType, 20}, {kHost, 240}, {kLastSeen, 10000}});
  EXPECT_EQ(FormatColumnWidths(widths), "DeviceType:20,Hostname:240,LastSeen:10000");
  EXPECT_EQ(ParseColumnWidths(FormatColumnWidths(widths)), widths);
  const std::vector<int> order{2, 1, 0, 7, 3, 4, 5, 6};
  EXPECT_EQ(FormatColumnOrder(order),
            "Hostname,IPAddress,DeviceType,LastSeen,SoftwareVersion,MACAddress,Uptime,"
            "Temperature");
  EXPECT_EQ(ParseColumnOrder(FormatColumnOrder(order)), order);
  for (int field = 0; field < static_cast<int>(kTableFieldCount); ++field) {
    EXPECT_EQ(ParseSortColumn(FormatSortColumn(field)), field);
  }
  EXPECT_TRUE(ParseSortDescending(FormatSortOrder(true)));
  EXPECT_FALSE(ParseSortDescending(FormatSortOrder(false)));
}

class TableLayoutFile : public ::testing::Test {
 protected:
  const Settings settings_;

  test::TempDir dir_{"layout"};
  std::string path_ = (dir_.Path() / "lanspotter.ini").string();
  static constexpr DesktopRect kDesktop{0, 0, 1920, 1080};
  static constexpr WindowPlacement kPlacement{1, 2, 3, 4, 0};
};

// The keys of the placement and the first options, as every write stores them.
const std::string kGuiKeys =
    "pos=1\nleft=1\ntop=2\nheight=4\nwidth=3\nstate=0\nmove=1\nAutoWidth=1\n";
const std::string kTableSection = "\n\n[table]\nColUp=0\nColTemp=0\n";

TEST_F(TableLayoutFile, OnlyALayoutToKeepIsWrittenAndReadsBack) {
  TableLayout sorted;
  sorted.SortField = kHost;
  sorted.SortDescending = true;
  TableLayout everything;
  everything.Widths = WidthsOf({{kHost, 240}, {kUptime, 80}});
  everything.Order = {1, 0, 2, 3, 4, 5, 6, 7};
  everything.SortField = kAddress;
  everything.LastSeen = true;
  everything.Hidden[kType] = true;
  everything.Hidden[kHost] = true;
  const struct {
    const char* name;
    std::string before;
    TableLayout layout;
    std::string gui;  // the [gui] section written
  } cases[] = {
      {"untouched, new file", "", {}, kGuiKeys},
      {"untouched, old file", "[gui]\n" + kGuiKeys + kTableSection, {}, kGuiKeys},
      {"sorted", "", sorted, kGuiKeys + "SortColumn=Hostname\nSortOrder=descending\n"},
      {"everything", "", everything,
       kGuiKeys +
           "ColumnWidths=Hostname:240,Uptime:80\n"
           "ColumnOrder=IPAddress,DeviceType,Hostname,SoftwareVersion,MACAddress,Uptime,"
           "Temperature,LastSeen\nSortColumn=IPAddress\nSortOrder=ascending\nLastSeenColumn=1\n"
           "HiddenColumns=DeviceType,Hostname\n"},
      {"layout undone",
       "[gui]\nColumnWidths=Hostname:240\nColumnOrder=IPAddress\nSortColumn=Hostname\n"
       "SortOrder=descending\nLastSeenColumn=1\nHiddenColumns=Hostname\n",
       {},
       "LastSeenColumn=0\n" + kGuiKeys},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    if (!c.before.empty()) {
      test::WriteAll(path_, c.before);
    }
    ASSERT_TRUE(
        WriteSettingsFile(path_, settings_, kPlacement, StoredPosition::Replaced, &c.layout));
    EXPECT_EQ(test::ReadAll(path_), "[gui]\n" + c.gui + kTableSection);
    EXPECT_EQ(ReadSettings(path_, kPlacement, kDesktop).layout, c.layout);
  }
}

TEST_F(TableLayoutFile, HostileValuesAreIgnoredFieldByField) {
  test::WriteAll(path_,
                 "[gui]\nColumnWidths=Hostname:-5,Uptime:80,Colour:100,IPAddress:1e9\n"
                 "ColumnOrder=Colour,Uptime,Uptime,Hostname\nSortColumn=Colour\n"
                 "SortOrder=descending\nLastSeenColumn=yes\nHiddenColumns=IPAddress,Colour\n");
  const TableLayout read = ReadSettings(path_, kPlacement, kDesktop).layout;
  TableLayout expected;
  expected.Widths = WidthsOf({{kUptime, 80}});
  expected.Order = {5, 2, 0, 1, 3, 4, 6, 7};
  EXPECT_EQ(read, expected);
}

TEST_F(TableLayoutFile, WithoutALayoutTheStoredOneStays) {
  const std::string stored =
      "[gui]\nColumnWidths=Hostname:240\nSortColumn=Hostname\n" + kGuiKeys + kTableSection;
  test::WriteAll(path_, stored);
  ASSERT_TRUE(WriteSettingsFile(path_, settings_, kPlacement));
  EXPECT_EQ(test::ReadAll(path_), stored);
}

}  // namespace
}  // namespace lanspotter
