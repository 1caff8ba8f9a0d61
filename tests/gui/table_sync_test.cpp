#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "gui/column_fit.h"
#include "gui_fixture.h"

namespace lanspotter::test {
namespace {

using TableSync = GuiTest;

std::int64_t gNow = 1'000'000;
std::int64_t FakeNow() {
  return gNow;
}

class FakeClock {
 public:
  explicit FakeClock(DiscoveryEngine& engine) : engine_(engine) { engine_.SetClock(FakeNow); }
  ~FakeClock() { engine_.SetClock(nullptr); }

 private:
  DiscoveryEngine& engine_;
};

TEST_F(TableSync, AddsRowsInRegistryOrderAndWritesTheStatusLine) {
  TableHost host(Registry());
  Registry().MergeReceiver(Device("10.0.0.5", "RX-300", "rx-roof", "3.1", "aa:bb"));
  Registry().MergeReceiver(Device("10.0.0.2", "MicroRX", "rx-lab", "1.4", "cc:dd"));
  host.Sync();

  EXPECT_EQ(host.Column(0), QStringList({"RX-300", "MicroRX"}));
  EXPECT_EQ(host.Column(1), QStringList({"10.0.0.5", "10.0.0.2"}));
  EXPECT_EQ(host.Column(2), QStringList({"rx-roof", "rx-lab"}));
  EXPECT_EQ(host.Column(3), QStringList({"3.1", "1.4"}));
  EXPECT_EQ(host.Column(4), QStringList({"aa:bb", "cc:dd"}));
  EXPECT_EQ(host.Status(), " Total: 2   MicroRX: 1   RX-300: 1");
  EXPECT_EQ(LogEntries("sync"), std::vector<std::string>{"i: syncing"});
  host.Sync();
  EXPECT_EQ(LogEntries("sync"), std::vector<std::string>{"i: syncing"}) << "applied once";
  EXPECT_EQ(SelectedRowCount(host.table), 0);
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
  TableHost host(Registry());
  QStringList expected;
  int n = 0;
  for (const Case& c : cases) {
    Registry().MergeReceiver(
        Device("10.0.0." + std::to_string(++n), "RX-300", c.host, "1.0", "aa:bb"));
    expected << c.shown;
  }
  host.Sync();
  EXPECT_EQ(host.Column(2), expected);
}

TEST_F(TableSync, EmptyRegistryEmptiesTheTable) {
  TableHost host(Registry());
  Registry().MergeReceiver(Device("10.0.0.1", "A"));
  host.Sync();
  ASSERT_EQ(host.Rows(), 1);
  EventLog().Reset();

  Registry().Reset();
  for (int pass = 0; pass < 2; ++pass) {
    host.Sync();
    EXPECT_EQ(host.Rows(), 0) << "pass " << pass;
    EXPECT_EQ(host.Status(), " Total: 0") << "pass " << pass;
  }
  EXPECT_TRUE(LogEntries("sync").empty());
}

TEST_F(TableSync, NothingHappensWhileNoSyncIsDue) {
  TableHost host(Registry());
  Registry().MergeReceiver(Device("10.0.0.1", "A"));
  host.Sync();
  StatusLineLabel(host.statusBar)->setText("untouched");
  EventLog().Reset();

  Registry().MergeReceiver(Device("10.0.0.1", "A"));
  host.Sync();
  EXPECT_EQ(host.Status(), "untouched");
  EXPECT_TRUE(LogEntries("sync").empty());
}

TEST_F(TableSync, ChangeAndNewRowKeepTheSortOrderAndTheSelectionFollowsTheDevices) {
  TableHost host(Registry());
  host.Show();
  Registry().MergeReceiver(Device("10.0.0.1", "A", "charlie"));
  Registry().MergeReceiver(Device("10.0.0.2", "A", "alpha"));
  Registry().MergeReceiver(Device("10.0.0.3", "A", "bravo"));
  host.Sync();
  ClickHeader(host.table, 2);
  ASSERT_EQ(host.Column(2), QStringList({"alpha", "bravo", "charlie"}));
  host.Select({0, 2});

  Registry().MergeReceiver(Device("10.0.0.2", "A", "zulu"));
  Registry().MergeReceiver(Device("10.0.0.4", "B", "delta"));
  host.Sync();

  EXPECT_EQ(host.Column(2), QStringList({"bravo", "charlie", "delta", "zulu"}))
      << "the table stays sorted: the changed row moves, the new one lands in its place";
  EXPECT_EQ(host.Column(1), QStringList({"10.0.0.3", "10.0.0.1", "10.0.0.4", "10.0.0.2"}));
  EXPECT_FALSE(IsRowSelected(host.table, 0));
  EXPECT_TRUE(IsRowSelected(host.table, 1)) << "charlie";
  EXPECT_FALSE(IsRowSelected(host.table, 2));
  EXPECT_TRUE(IsRowSelected(host.table, 3)) << "zulu, once alpha";
}

TEST_F(TableSync, ExpiredDeviceLosesItsRowOthersKeepOrderAndSelection) {
  FakeClock clock(Engine());
  TableHost host(Registry());
  gNow = 1'000'000;
  Registry().MergeReceiver(Device("10.0.0.1", "A"));
  gNow -= 30;
  Registry().MergeReceiver(Device("10.0.0.2", "A"));
  gNow += 30;
  Registry().MergeReceiver(Device("10.0.0.3", "A"));
  host.Sync();
  host.Select({0, 1, 2});

  Registry().ExpireReceivers(21);
  host.Sync();
  EXPECT_EQ(host.Column(1), QStringList({"10.0.0.1", "10.0.0.3"}));
  EXPECT_EQ(SelectedRowCount(host.table), 2);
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
    StartAfresh();
    Registry().MergeReceiver(Device("10.0.0.1", "A", "h", "v", "mac", "5d", "41.5"));
    TableHost host(Registry());
    host.Sync();
    ASSERT_EQ(host.Rows(), 1);

    host.devices->UseSettings(WithColumns(c.up, c.temp));
    host.devices->BuildColumns();
    EXPECT_EQ(host.Rows(), 1) << "the rows come back with the new columns at once";
    EXPECT_EQ(host.Captions(), c.captions);
    QStringList last;
    for (int column = 4; column < ColumnCount(host.table); ++column) {
      last << Cell(host.table, 0, column);
    }
    EXPECT_EQ(last, c.lastCells) << "up " << c.up << " temp " << c.temp;
  }
}

TEST_F(TableSync, HiddenFieldChangesShowOnlyInShownColumns) {
  TableHost host(Registry(), WithColumns(false, true));
  Registry().MergeReceiver(Device("10.0.0.1", "A", "h", "v", "m", "1d", "40"));
  host.Sync();
  Registry().MergeReceiver(Device("10.0.0.1", "A", "h", "v", "m", "2d", "55"));
  host.Sync();
  EXPECT_EQ(host.Column(5), QStringList({"55"})) << "Temperature is column 5 without Uptime";
}

// A column the user sized keeps its width through the refreshes after; the others are fitted
// as before, by a drag on the header's handle as by a resize through the header.
TEST_F(TableSync, AColumnTheUserSizedIsNotFittedAgain) {
  enum class Path { Drag, Resize };
  for (const Path path : {Path::Drag, Path::Resize}) {
    SCOPED_TRACE(path == Path::Drag ? "drag" : "resize");
    Registry().Reset();
    TableHost host(Registry());
    host.Show();
    Registry().MergeReceiver(Device("10.0.0.1", "A", "rx-roof", "v", "m"));
    host.Sync();
    constexpr int kHostColumn = 2;
    QHeaderView* header = host.table->header();
    const int fitted = header->sectionSize(kHostColumn);
    if (path == Path::Drag) {
      // The handle lies on the column's right edge.
      const QPoint edge(header->sectionViewportPosition(kHostColumn) + fitted - 1,
                        header->height() / 2);
      QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
      QTest::mouseMove(header->viewport(), edge + QPoint(40, 0));
      QTest::mouseMove(header->viewport(), edge + QPoint(80, 0));
      QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(80, 0));
    } else {
      header->resizeSection(kHostColumn, fitted + 80);
    }
    ASSERT_EQ(header->sectionSize(kHostColumn), fitted + 80);

    const QString longType = "RX-300-with-a-long-type-name";
    Registry().MergeReceiver(
        Device("10.0.0.2", longType.toStdString(), "a-rather-long-host-name.example", "v", "m"));
    host.Sync();
    EXPECT_EQ(header->sectionSize(kHostColumn), fitted + 80);
    EXPECT_EQ(header->sectionSize(0), MeasureText(longType, host.table->font()))
        << "the other columns are still fitted";
  }
}

// A fitted column is as wide as its widest cell, at least 100 pixels, and never narrower than
// its caption with the sort indicator beside it.
TEST_F(TableSync, AutoWidthFitsColumnsAndWindow) {
  TableHost host(Registry());
  Registry().MergeReceiver(Device("10.0.0.1", "A", "h", "v", "m"));
  host.Sync();
  QHeaderView* header = host.table->header();
  const auto fitted = [&](int column) { return std::max(100, CaptionWidth(header, column)); };
  int sum = 0;
  for (int column = 0; column < 5; ++column) {
    EXPECT_EQ(header->sectionSize(column), fitted(column)) << "column " << column;
    sum += fitted(column);
  }
  EXPECT_EQ(host.window.frameGeometry().width(), sum + 30);

  const QString longName = "a-rather-long-host-name.of.some.receiver.example";
  Registry().MergeReceiver(Device("10.0.0.2", "A", longName.toStdString(), "v", "m"));
  host.Sync();
  const int expected = MeasureText(longName, host.table->font());
  EXPECT_GT(expected, fitted(2));
  EXPECT_EQ(header->sectionSize(2), expected);
  EXPECT_EQ(host.window.frameGeometry().width(), sum - fitted(2) + expected + 30);
}

// The caption "Software-Version" is wider than the default width: it and the sort indicator
// must fit, by the header's own measure and by the style's parts.
TEST_F(TableSync, FittedColumnsShowTheWholeCaptionAndTheSortIndicator) {
  TableHost host(Registry());
  host.Show();
  Registry().MergeReceiver(Device("10.0.0.1", "A", "h", "1.0", "m"));
  host.Sync();
  QHeaderView* header = host.table->header();
  ClickHeader(host.table, 3);
  ASSERT_EQ(header->sortIndicatorSection(), 3);
  QStyleOptionHeader option;
  option.initFrom(header);
  const int parts = QFontMetrics(header->font()).horizontalAdvance("Software-Version") +
                    header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, header) +
                    2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
  for (int column = 0; column + 1 < ColumnCount(host.table); ++column) {
    EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << column;
  }
  EXPECT_GE(header->sectionSize(3), parts);
}

TEST_F(TableSync, WithoutAutoWidthColumnsKeepTheirWidthAndTheWindowToo) {
  Settings manual;
  manual.autoWidth = false;
  TableHost host(Registry(), manual);
  host.window.resize(777, 300);
  Registry().MergeReceiver(Device("10.0.0.1", "A", "a-rather-long-host-name.example.com"));
  host.Sync();
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(host.table->header()->sectionSize(column), 100);
  }
  EXPECT_EQ(host.window.width(), 777);
}

TEST_F(TableSync, CaptionFitAllowsColumnsNarrowerThanTheDefault) {
  TableHost host(Registry());
  int sum = 0;
  for (int column = 0; column < ColumnCount(host.table); ++column) {
    const int width = CaptionWidth(host.table->header(), column);
    sum += width;
    if (column + 1 < ColumnCount(host.table)) {
      EXPECT_EQ(host.table->header()->sectionSize(column), width);
    }
  }
  EXPECT_LT(CaptionWidth(host.table->header(), 2), 100) << "Hostname";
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
    StartAfresh();
    TableHost host(Registry());
    int n = 1;
    for (const std::string& type : c.types) {
      Registry().MergeReceiver(Device("10.0.0." + std::to_string(n++), type));
    }
    host.Sync();
    EXPECT_EQ(host.Status(), c.expected);
  }
}

TEST_F(TableSync, HeaderClickSortsAddressesByValueAndOtherColumnsIgnoringCase) {
  TableHost host(Registry());
  host.Show();
  Registry().MergeReceiver(Device("10.0.0.10", "beta"));
  Registry().MergeReceiver(Device("10.0.0.2", "Alpha"));
  Registry().MergeReceiver(Device("9.255.0.1", "gamma"));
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
  TableHost host(Registry());
  host.Show();
  Registry().MergeReceiver(Device("10.0.0.10", "RX-300", "rx-roof"));
  Registry().MergeReceiver(Device("10.0.0.2", "MicroRX", "rx-attic"));
  Registry().MergeReceiver(Device("9.255.0.1", "rx-200", "rx-mast"));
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

  // Columns built anew (as at the start) forget the order: the header sorted descending last starts
  // ascending again.
  ClickHeader(host.table, 1);
  ASSERT_EQ(host.Column(1), addressesDown);
  host.devices->BuildColumns();
  EXPECT_EQ(host.table->header()->sortIndicatorSection(), -1);
  EXPECT_EQ(host.Column(1), QStringList({"10.0.0.10", "10.0.0.2", "9.255.0.1"}))
      << "in the order the devices came";
  ClickHeader(host.table, 1);
  EXPECT_EQ(host.Column(1), addressesUp);
}

}  // namespace
}  // namespace lanspotter::test
