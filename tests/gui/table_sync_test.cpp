#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>

#include "gui/device_row.h"
#include "gui_fixture.h"

namespace lanspotter::test {
namespace {

using TableSync = GuiTest;

std::int64_t gNow = 1'000'000;
std::int64_t FakeNow() {
  return gNow;
}

struct FakeClock {
  FakeClock() { SetNowSecondsSource(FakeNow); }
  ~FakeClock() { SetNowSecondsSource(nullptr); }
};

TEST_F(TableSync, AddsRowsInRegistryOrderAndWritesTheStatusLine) {
  TableHost host;
  Receivers().MergeReceiver(Device("10.0.0.5", "RX-300", "rx-roof", "3.1", "aa:bb"));
  Receivers().MergeReceiver(Device("10.0.0.2", "MicroRX", "rx-lab", "1.4", "cc:dd"));
  host.Sync();

  EXPECT_EQ(host.Column(0), QStringList({"RX-300", "MicroRX"}));
  EXPECT_EQ(host.Column(1), QStringList({"10.0.0.5", "10.0.0.2"}));
  EXPECT_EQ(host.Column(2), QStringList({"rx-roof", "rx-lab"}));
  EXPECT_EQ(host.Column(3), QStringList({"3.1", "1.4"}));
  EXPECT_EQ(host.Column(4), QStringList({"aa:bb", "cc:dd"}));
  EXPECT_EQ(host.Status(), " Total: 2   MicroRX: 1   RX-300: 1");
  EXPECT_EQ(LogEntries("sync"), std::vector<std::string>{"i: syncing"});
  EXPECT_FALSE(Receivers().SyncNeeded());
  EXPECT_TRUE(host.table->selectedItems().isEmpty());
}

// A name that would read as another one ("rx-\u202efoor-xr" as "rx-rx-roof") shows a mark
// where each reordering or zero-width character is.
TEST_F(TableSync, CharactersThatReorderOrHideTextShowAsAMark) {
  struct Case {
    std::string host;
    QString shown;
  };
  const Case cases[] = {
      {"rx-\u202efoor-xr", QString::fromUtf8("rx-\ufffdfoor-xr")},
      {"rx\u200b-roof\u2066", QString::fromUtf8("rx\ufffd-roof\ufffd")},
      {"rx-roof\u00e9", QString::fromUtf8("rx-roof\u00e9")},
  };
  TableHost host;
  QStringList expected;
  int n = 0;
  for (const Case& c : cases) {
    Receivers().MergeReceiver(
        Device("10.0.0." + std::to_string(++n), "RX-300", c.host, "1.0", "aa:bb"));
    expected << c.shown;
  }
  host.Sync();
  EXPECT_EQ(host.Column(2), expected);
}

TEST_F(TableSync, EmptyRegistryEmptiesTheTableAndStaysDue) {
  TableHost host;
  Receivers().MergeReceiver(Device("10.0.0.1", "A"));
  host.Sync();
  ASSERT_EQ(host.table->topLevelItemCount(), 1);
  EventLog().Reset();

  Receivers().Reset();
  for (int pass = 0; pass < 2; ++pass) {
    host.Sync();
    EXPECT_EQ(host.table->topLevelItemCount(), 0);
    EXPECT_EQ(host.Status(), " Total: 0");
    EXPECT_TRUE(Receivers().SyncNeeded()) << "pass " << pass;
  }
  EXPECT_TRUE(LogEntries("sync").empty());
}

TEST_F(TableSync, NothingHappensWhileNoSyncIsDue) {
  TableHost host;
  Receivers().MergeReceiver(Device("10.0.0.1", "A"));
  host.Sync();
  StatusLineLabel(host.statusBar)->setText("untouched");
  host.table->topLevelItem(0)->setText(2, "edited");
  EventLog().Reset();

  host.Sync();
  EXPECT_EQ(host.Status(), "untouched");
  EXPECT_EQ(host.Column(2), QStringList({"edited"}));
  EXPECT_TRUE(LogEntries("sync").empty());
}

TEST_F(TableSync, ChangeUpdatesCellsInPlaceKeepingSortOrderAndSelection) {
  TableHost host;
  Receivers().MergeReceiver(Device("10.0.0.1", "A", "charlie"));
  Receivers().MergeReceiver(Device("10.0.0.2", "A", "alpha"));
  Receivers().MergeReceiver(Device("10.0.0.3", "A", "bravo"));
  host.Sync();
  SortByHeaderClick(host.table, 2);
  ASSERT_EQ(host.Column(2), QStringList({"alpha", "bravo", "charlie"}));
  host.Select({0, 2});

  Receivers().MergeReceiver(Device("10.0.0.2", "A", "zulu"));
  Receivers().MergeReceiver(Device("10.0.0.4", "B", "delta"));
  host.Sync();

  EXPECT_EQ(host.Column(1), QStringList({"10.0.0.2", "10.0.0.3", "10.0.0.1", "10.0.0.4"}))
      << "rows keep their sorted places; a new row comes at the bottom";
  EXPECT_EQ(host.Column(2), QStringList({"zulu", "bravo", "charlie", "delta"}));
  EXPECT_TRUE(host.table->topLevelItem(0)->isSelected());
  EXPECT_FALSE(host.table->topLevelItem(1)->isSelected());
  EXPECT_TRUE(host.table->topLevelItem(2)->isSelected());
  EXPECT_FALSE(host.table->topLevelItem(3)->isSelected());
}

TEST_F(TableSync, ExpiredDeviceLosesItsRowOthersKeepOrderAndSelection) {
  FakeClock clock;
  TableHost host;
  gNow = 1'000'000;
  Receivers().MergeReceiver(Device("10.0.0.1", "A"));
  gNow -= 30;
  Receivers().MergeReceiver(Device("10.0.0.2", "A"));
  gNow += 30;
  Receivers().MergeReceiver(Device("10.0.0.3", "A"));
  host.Sync();
  host.Select({0, 1, 2});

  Receivers().ExpireReceivers(21);
  host.Sync();
  EXPECT_EQ(host.Column(1), QStringList({"10.0.0.1", "10.0.0.3"}));
  EXPECT_EQ(host.table->selectedItems().size(), 2);
  EXPECT_EQ(host.Status(), " Total: 2   A: 2");
}

TEST_F(TableSync, OptionalColumnsFollowTheSettings) {
  const struct {
    bool up;
    bool temp;
    QStringList captions;
    QStringList lastCells;
  } cases[] = {
      {false,
       false,
       {"Device Type", "IP-Address", "Hostname", "Software-Version", "MAC-Address"},
       {"mac"}},
      {true,
       false,
       {"Device Type", "IP-Address", "Hostname", "Software-Version", "MAC-Address", "Uptime"},
       {"mac", "5d"}},
      {false,
       true,
       {"Device Type", "IP-Address", "Hostname", "Software-Version", "MAC-Address", "Temperature"},
       {"mac", "41.5"}},
      {true,
       true,
       {"Device Type", "IP-Address", "Hostname", "Software-Version", "MAC-Address", "Uptime",
        "Temperature"},
       {"mac", "5d", "41.5"}},
  };
  for (const auto& c : cases) {
    ResetProgramState();
    Receivers().MergeReceiver(Device("10.0.0.1", "A", "h", "v", "mac", "5d", "41.5"));
    TableHost host;
    host.Sync();
    ASSERT_EQ(host.table->topLevelItemCount(), 1);

    CfgColUp = c.up;
    CfgColTemp = c.temp;
    BuildColumns(host.table);
    EXPECT_EQ(host.table->topLevelItemCount(), 0) << "the columns change with the rows";
    EXPECT_TRUE(Receivers().SyncNeeded());
    host.Sync();
    EXPECT_EQ(host.Captions(), c.captions);
    QStringList last;
    const QTreeWidgetItem* row = host.table->topLevelItem(0);
    for (int column = 4; column < host.table->columnCount(); ++column) {
      last << row->text(column);
    }
    EXPECT_EQ(last, c.lastCells) << "up " << c.up << " temp " << c.temp;
  }
}

TEST_F(TableSync, HiddenFieldChangesShowOnlyInShownColumns) {
  CfgColTemp = true;
  TableHost host;
  Receivers().MergeReceiver(Device("10.0.0.1", "A", "h", "v", "m", "1d", "40"));
  host.Sync();
  Receivers().MergeReceiver(Device("10.0.0.1", "A", "h", "v", "m", "2d", "55"));
  host.Sync();
  EXPECT_EQ(host.Column(5), QStringList({"55"})) << "Temperature is column 5 without Uptime";
}

TEST_F(TableSync, AutoWidthFitsColumnsAndWindow) {
  TableHost host;
  Receivers().MergeReceiver(Device("10.0.0.1", "A", "h", "v", "m"));
  host.Sync();
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(host.table->header()->sectionSize(column), 100) << "column " << column;
  }
  EXPECT_EQ(host.window.frameGeometry().width(), 5 * 100 + 30);

  const QString longName = "a-rather-long-host-name.of.some.receiver.example";
  Receivers().MergeReceiver(Device("10.0.0.2", "A", longName.toStdString(), "v", "m"));
  host.Sync();
  const int expected = MeasureText(longName, host.table->font());
  EXPECT_GT(expected, 100);
  EXPECT_EQ(host.table->header()->sectionSize(2), expected);
  EXPECT_EQ(host.window.frameGeometry().width(), 4 * 100 + expected + 30);
}

TEST_F(TableSync, WithoutAutoWidthColumnsKeepTheirWidthAndTheWindowToo) {
  CfgAutoWidth = false;
  TableHost host;
  host.window.resize(777, 300);
  Receivers().MergeReceiver(Device("10.0.0.1", "A", "a-rather-long-host-name.example.com"));
  host.Sync();
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(host.table->header()->sectionSize(column), 100);
  }
  EXPECT_EQ(host.window.width(), 777);
}

TEST_F(TableSync, CaptionFitAllowsColumnsNarrowerThanTheDefault) {
  TableHost host;
  int sum = 0;
  for (int column = 0; column < host.table->columnCount(); ++column) {
    const int width = MeasureText(host.table->headerItem()->text(column), host.table->font());
    sum += width;
    if (column + 1 < host.table->columnCount()) {
      EXPECT_EQ(host.table->header()->sectionSize(column), width);
    }
  }
  EXPECT_EQ(host.window.frameGeometry().width(), sum + 30);
}

TEST_F(TableSync, StatusLineCountsTypesWithoutRegardToCase) {
  const struct {
    std::vector<std::string> types;
    QString expected;
  } cases[] = {
      {{"A", "B", "A"}, " Total: 3   A: 2   B: 1"},
      {{"abc", "ABC"}, " Total: 2   ABC: 2"},
      {{"zeta", "Alpha", "mid"}, " Total: 3   Alpha: 1   mid: 1   zeta: 1"},
  };
  for (const auto& c : cases) {
    ResetProgramState();
    TableHost host;
    int n = 1;
    for (const std::string& type : c.types) {
      Receivers().MergeReceiver(Device("10.0.0." + std::to_string(n++), type));
    }
    host.Sync();
    EXPECT_EQ(host.Status(), c.expected);
  }
}

TEST_F(TableSync, HeaderClickSortsAddressesByValueAndOtherColumnsIgnoringCase) {
  TableHost host;
  host.Show();
  Receivers().MergeReceiver(Device("10.0.0.10", "beta"));
  Receivers().MergeReceiver(Device("10.0.0.2", "Alpha"));
  Receivers().MergeReceiver(Device("9.255.0.1", "gamma"));
  host.Sync();

  ClickHeader(host.table, 1);
  EXPECT_EQ(host.Column(1), QStringList({"9.255.0.1", "10.0.0.2", "10.0.0.10"}));
  EXPECT_EQ(host.table->header()->sortIndicatorOrder(), Qt::AscendingOrder);
  ClickHeader(host.table, 1);
  EXPECT_EQ(host.Column(1), QStringList({"10.0.0.10", "10.0.0.2", "9.255.0.1"}));
  ClickHeader(host.table, 0);
  EXPECT_EQ(host.Column(0), QStringList({"Alpha", "beta", "gamma"}));
}

// Clicks in a row on the headers: the first click on a header sorts ascending, each further
// click on the same header reverses, a click on another header starts ascending again.
TEST_F(TableSync, HeaderClicksAlternateTheOrderAndAnotherHeaderStartsAscending) {
  TableHost host;
  host.Show();
  Receivers().MergeReceiver(Device("10.0.0.10", "RX-300", "rx-roof"));
  Receivers().MergeReceiver(Device("10.0.0.2", "MicroRX", "rx-attic"));
  Receivers().MergeReceiver(Device("9.255.0.1", "rx-200", "rx-mast"));
  host.Sync();

  const QStringList addressesUp = {"9.255.0.1", "10.0.0.2", "10.0.0.10"};
  const QStringList addressesDown = {"10.0.0.10", "10.0.0.2", "9.255.0.1"};
  const QStringList hostsUp = {"rx-attic", "rx-mast", "rx-roof"};
  const QStringList hostsDown = {"rx-roof", "rx-mast", "rx-attic"};
  struct Click {
    int column;
    QStringList expected;  // the clicked column, top to bottom
    Qt::SortOrder indicator;
  };
  const Click clicks[] = {
      {1, addressesUp, Qt::AscendingOrder},
      {1, addressesDown, Qt::DescendingOrder},
      {1, addressesUp, Qt::AscendingOrder},
      {2, hostsUp, Qt::AscendingOrder},
      {2, hostsDown, Qt::DescendingOrder},
      {0, {"MicroRX", "rx-200", "RX-300"}, Qt::AscendingOrder},
      {2, hostsUp, Qt::AscendingOrder},
      {2, hostsDown, Qt::DescendingOrder},
      {2, hostsUp, Qt::AscendingOrder},
      {1, addressesUp, Qt::AscendingOrder},
  };
  int n = 0;
  for (const Click& click : clicks) {
    ++n;
    ClickHeader(host.table, click.column);
    EXPECT_EQ(host.Column(click.column), click.expected) << "click " << n;
    EXPECT_EQ(host.table->header()->sortIndicatorSection(), click.column) << "click " << n;
    EXPECT_EQ(host.table->header()->sortIndicatorOrder(), click.indicator) << "click " << n;
    EXPECT_TRUE(host.table->header()->isSortIndicatorShown()) << "click " << n;
  }

  // New columns (Settings, Apply) forget the order: the header sorted descending last starts
  // ascending again.
  ClickHeader(host.table, 1);
  ASSERT_EQ(host.Column(1), addressesDown);
  BuildColumns(host.table);
  host.Sync();
  EXPECT_FALSE(host.table->header()->isSortIndicatorShown());
  ClickHeader(host.table, 1);
  EXPECT_EQ(host.Column(1), addressesUp);
}

TEST(IPv4Number, ParsesDottedAddressesOnly) {
  EXPECT_EQ(IPv4Number("10.0.0.2"), 0x0A000002u);
  EXPECT_EQ(IPv4Number("255.255.255.255"), 0xFFFFFFFFu);
  for (const char* bad : {"10.0.0", "10.0.0.256", "a.b.c.d", "10..0.1", "", "1.2.3.4.5"}) {
    EXPECT_FALSE(IPv4Number(bad)) << bad;
  }
}

}  // namespace
}  // namespace lanspotter::test
