#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <utility>

#include "diag/local_time.h"
#include "discovery/last_seen_text.h"
#include "discovery/receiver.h"
#include "gui/device_sort_proxy.h"
#include "gui/device_table_model.h"
#include "gui/device_view.h"
#include "gui_fixture.h"

namespace lanspotter::test {
namespace {

using DeviceModel = GuiTest;

FeedChange Added(const DeviceRecord& device) {
  return {DeviceChangeKind::Added, FieldSet::All(), RemovalCause::None, device};
}
FeedChange Changed(const DeviceRecord& device, FieldSet fields) {
  return {DeviceChangeKind::Changed, fields, RemovalCause::None, device};
}
FeedChange Removed(const std::string& ip) {
  return {DeviceChangeKind::Removed, {}, RemovalCause::Expired, Device(ip)};
}
DeviceChangeBatch Batch(std::vector<FeedChange> changes) {
  DeviceChangeBatch batch;
  batch.Changes = std::move(changes);
  return batch;
}

QStringList Addresses(const QAbstractItemModel& model) {
  QStringList addresses;
  for (int row = 0; row < model.rowCount(); ++row) {
    addresses << model.index(row, 1).data().toString();
  }
  return addresses;
}

// What a batch did to the model, as its signals tell it: "+first-last", "-first-last" and
// "~row,column-row,column" for each signal.
class SignalLog {
 public:
  explicit SignalLog(QAbstractItemModel* model)
      : inserted_(model, &QAbstractItemModel::rowsInserted),
        removed_(model, &QAbstractItemModel::rowsRemoved),
        changed_(model, &QAbstractItemModel::dataChanged),
        reset_(model, &QAbstractItemModel::modelReset) {}
  QStringList Take() {
    QStringList log;
    for (const auto& args : inserted_) {
      log << QString("+%1-%2").arg(args[1].toInt()).arg(args[2].toInt());
    }
    for (const auto& args : removed_) {
      log << QString("-%1-%2").arg(args[1].toInt()).arg(args[2].toInt());
    }
    for (const auto& args : changed_) {
      const auto from = args[0].value<QModelIndex>();
      const auto to = args[1].value<QModelIndex>();
      log << QString("~%1,%2-%3,%4")
                 .arg(from.row())
                 .arg(from.column())
                 .arg(to.row())
                 .arg(to.column());
    }
    if (!reset_.isEmpty()) {
      log << "reset";
    }
    inserted_.clear();
    removed_.clear();
    changed_.clear();
    reset_.clear();
    return log;
  }

 private:
  QSignalSpy inserted_, removed_, changed_, reset_;
};

// Each case starts from rows 10.0.0.1 to 10.0.0.4 (type A, host h1 to h4), five columns and
// temperature hidden.
TEST_F(DeviceModel, AppliesEachBatchWithTheSignalsOfItsChangesOnly) {
  const FieldSet host{DeviceField::Hostname};
  const FieldSet temperature{DeviceField::Temperature};
  const auto dev = [](int n, const std::string& hostname = {}) {
    return Device("10.0.0." + std::to_string(n), "A",
                  hostname.empty() ? "h" + std::to_string(n) : hostname);
  };
  struct Case {
    const char* name;
    std::vector<FeedChange> changes;
    QStringList signals_;
    QStringList addresses;
    QStringList hosts;
  };
  const QStringList four = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
  const Case cases[] = {
      {"nothing", {}, {}, four, {"h1", "h2", "h3", "h4"}},
      {"two added, one signal at the end",
       {Added(dev(5)), Added(dev(6))},
       {"+4-5"},
       four + QStringList{"10.0.0.5", "10.0.0.6"},
       {"h1", "h2", "h3", "h4", "h5", "h6"}},
      {"one host name changed: that cell only",
       {Changed(dev(3, "x"), host)},
       {"~2,2-2,2"},
       four,
       {"h1", "h2", "x", "h4"}},
      {"neighbouring rows changed: one signal",
       {Changed(dev(2, "x"), host), Changed(dev(3, "y"), host)},
       {"~1,2-2,2"},
       four,
       {"h1", "x", "y", "h4"}},
      {"rows apart: a signal each",
       {Changed(dev(4, "y"), host), Changed(dev(1, "x"), host)},
       {"~0,2-0,2", "~3,2-3,2"},
       four,
       {"x", "h2", "h3", "y"}},
      {"a hidden column changed: no signal",
       {Changed(dev(2), temperature)},
       {},
       four,
       {"h1", "h2", "h3", "h4"}},
      {"removed in the middle",
       {Removed("10.0.0.2")},
       {"-1-1"},
       {"10.0.0.1", "10.0.0.3", "10.0.0.4"},
       {"h1", "h3", "h4"}},
      {"neighbours removed together, another alone",
       {Removed("10.0.0.2"), Removed("10.0.0.4"), Removed("10.0.0.3")},
       {"-1-3"},
       {"10.0.0.1"},
       {"h1"}},
      {"removed, changed and added at once",
       {Removed("10.0.0.1"), Changed(dev(4, "x"), host), Added(dev(7))},
       {"+3-3", "-0-0", "~3,2-3,2"},
       {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.7"},
       {"h2", "h3", "x", "h7"}},
      {"removal of an unknown address", {Removed("10.9.9.9")}, {}, four, {"h1", "h2", "h3", "h4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.SetColumns(DeviceColumns(false, false));
    DeviceChangeBatch start;
    start.Reset = true;
    start.Snapshot = {dev(1), dev(2), dev(3), dev(4)};
    model.Apply(start);
    SignalLog log(&model);

    EXPECT_EQ(model.Apply(Batch(c.changes)), !c.signals_.isEmpty());
    QStringList got = log.Take();
    QStringList expected = c.signals_;
    // The order of the kinds of signals is not part of the contract.
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Addresses(model), c.addresses);
    QStringList hosts;
    for (int row = 0; row < model.rowCount(); ++row) {
      hosts << model.index(row, 2).data().toString();
    }
    EXPECT_EQ(hosts, c.hosts);
    // The row index follows removals: the next change finds its row.
    if (model.rowCount() > 0) {
      const std::string last = Addresses(model).back().toStdString();
      model.Apply(Batch({Changed(Device(last, "A", "again"), host)}));
      EXPECT_EQ(model.index(model.rowCount() - 1, 2).data().toString(), "again");
    }
  }
}

TEST_F(DeviceModel, AResetBatchReplacesEveryRowAndTheStatusCountsTypes) {
  DeviceTableModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.SetColumns(DeviceColumns(true, true));
  DeviceChangeBatch batch;
  batch.Reset = true;
  batch.Snapshot = {Device("10.0.0.1", "RX-300", "a", "1", "m", "3d", "41"),
                    Device("10.0.0.2", "MicroRX"), Device("10.0.0.3", "rx-300")};
  SignalLog log(&model);
  EXPECT_TRUE(model.Apply(batch));
  EXPECT_EQ(log.Take(), QStringList({"reset"}));
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), 7);
  EXPECT_EQ(model.index(0, 5).data().toString(), "3d");
  EXPECT_EQ(model.index(0, 6).data().toString(), "41");
  EXPECT_EQ(model.StatusText(), " Total: 3   MicroRX: 1   rx-300: 2");
  model.Apply(Batch({Removed("10.0.0.3")}));
  EXPECT_EQ(model.StatusText(), " Total: 2   MicroRX: 1   RX-300: 1");
  model.Apply(Batch({Removed("10.0.0.2")}));
  EXPECT_EQ(model.StatusText(), " Total: 1   RX-300: 1");
}

// A silent row: every cell dimmed and in italics, told to screen readers, with its last answer
// as the tooltip, counted in the status line; a removal or an answer ends it.
TEST_F(DeviceModel, ASilentRowIsGreyedWithItsLastAnswerAndCounted) {
  const DeviceRecord roof = Device("10.0.0.1", "RX-300", "rx-roof");
  DeviceRecord silentRoof = roof;
  silentRoof.Silent = true;
  silentRoof.LastSeen = 1'700'000'000;
  DeviceRecord silentLab = Device("10.0.0.2", "MicroRX", "rx-lab");
  silentLab.Silent = true;
  const QPalette palette = QGuiApplication::palette();
  const QString lastSeen = "Last Seen: " + QString::fromStdString(LastSeenText(
                                               LocalClockSeconds(), silentRoof.LastSeen));
  struct Step {
    const char* name;
    std::vector<FeedChange> changes;
    QStringList signals_;
    QString status;
    int silent;
    bool roofGrey;
    QString roofTip;  // of the host name cell
  };
  const Step steps[] = {
      {"falls silent: the whole row",
       {Changed(silentRoof, FieldSet::Silent())},
       {"~0,0-0,4"},
       " Total: 2, 1 silent   MicroRX: 1   RX-300: 1",
       1,
       true,
       lastSeen},
      {"another comes silent",
       {Added(silentLab)},
       {"+2-2"},
       " Total: 3, 2 silent   MicroRX: 2   RX-300: 1",
       2,
       true,
       lastSeen},
      {"that one is removed",
       {Removed("10.0.0.2")},
       {"-2-2"},
       " Total: 2, 1 silent   MicroRX: 1   RX-300: 1",
       1,
       true,
       lastSeen},
      {"answers again",
       {Changed(roof, FieldSet::Silent())},
       {"~0,0-0,4"},
       " Total: 2   MicroRX: 1   RX-300: 1",
       0,
       false,
       "rx-roof"},
  };
  DeviceTableModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.SetColumns(DeviceColumns(false, false));
  DeviceChangeBatch start;
  start.Reset = true;
  start.Snapshot = {roof, Device("10.0.0.3", "MicroRX", "rx-cellar")};
  model.Apply(start);
  SignalLog log(&model);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_TRUE(model.Apply(Batch(step.changes)));
    EXPECT_EQ(log.Take(), step.signals_);
    EXPECT_EQ(model.StatusText(), step.status);
    for (int column = 0; column < model.columnCount(); ++column) {
      const QVariant colour = model.index(0, column).data(Qt::ForegroundRole);
      EXPECT_EQ(colour.isValid(), step.roofGrey) << column;
      if (colour.isValid()) {
        EXPECT_NE(colour.value<QBrush>().color(), palette.color(QPalette::Text));
        EXPECT_GE(ContrastRatio(colour.value<QBrush>().color(), palette.color(QPalette::Base)),
                  3.0);
      }
      EXPECT_EQ(model.index(0, column).data(Qt::FontRole).value<QFont>().italic(), step.roofGrey);
      const QString spoken = model.index(0, column).data(Qt::AccessibleTextRole).toString();
      EXPECT_EQ(spoken.endsWith(" (silent)"), step.roofGrey) << spoken.toStdString();
    }
    EXPECT_EQ(model.index(0, 2).data(Qt::ToolTipRole).toString(), step.roofTip);
    EXPECT_FALSE(model.index(1, 2).data(Qt::ForegroundRole).isValid()) << "the other row";
    EXPECT_EQ(model.SilentCount(), step.silent);
  }
}

// The dimmed ink keeps 3:1 against the base on light and dark palettes, and a selected silent
// row, drawn in the highlight's colours, still looks different from the same row answering.
TEST_F(DeviceModel, ASilentRowIsReadableAndStillMarkedWhenSelected) {
  DeviceRecord roof = Device("10.0.0.1", "RX-300", "rx-roof");
  DeviceTableModel model;
  model.SetColumns(DeviceColumns(false, false));
  DeviceChangeBatch start;
  start.Reset = true;
  roof.Silent = true;
  start.Snapshot = {roof};
  model.Apply(start);
  const QPalette light = QGuiApplication::palette();
  for (const auto& [name, palette] :
       {std::pair{"light", light}, std::pair{"dark", DarkPalette()}}) {
    SCOPED_TRACE(name);
    QGuiApplication::setPalette(palette);
    const QColor ink = model.index(0, 2).data(Qt::ForegroundRole).value<QBrush>().color();
    EXPECT_GE(ContrastRatio(ink, palette.color(QPalette::Active, QPalette::Base)), 3.0);
    EXPECT_NE(ink, palette.color(QPalette::Active, QPalette::Text));
  }
  QGuiApplication::setPalette(light);

  DeviceView view;
  view.setModel(&model);
  view.resize(700, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.selectAll();
  const auto rowImage = [&] {
    const QRect cell = view.visualRect(model.index(0, 0));
    return view.viewport()
        ->grab(QRect(0, cell.top(), view.viewport()->width(), cell.height()))
        .toImage();
  };
  const QImage silent = rowImage();
  roof.Silent = false;
  model.Apply(Batch({Changed(roof, FieldSet::Silent())}));
  EXPECT_NE(rowImage(), silent);
}

// Through the window's view and real header clicks: the table stays sorted by each typed column,
// in both directions, when a row changes and a new one comes; empty cells stay last.
TEST_F(DeviceModel, TheTableStaysSortedByTypedKeysThroughRefreshes) {
  struct Case {
    int column;
    std::vector<std::string> values;  // of 10.0.0.1, .2, .3 at first
    std::string changedTo;            // the new value of 10.0.0.1
    std::string added;                // the value of the new 10.0.0.4
    QStringList ascending;            // of the column after the refresh
  };
  const Case cases[] = {
      {1, {}, {}, {}, {"9.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.10"}},
      {3, {"3.9.8", "10.0.0", ""}, "1.2", "3.10.0", {"1.2", "3.10.0", "10.0.0", ""}},
      {5, {"10d", "109d", "2d 04:05"}, "", "9d", {"2d 04:05", "9d", "109d", ""}},
      {6, {"38.0", "100.0", "-5"}, "101", "9.5", {"-5", "9.5", "100.0", "101"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    StartAfresh();
    TableHost host(Registry(), WithColumns(true, true));
    host.Show();
    const auto device = [&](const std::string& ip, const std::string& value) {
      DeviceRecord d = Device(ip, "A");
      if (c.column == 3)
        d.SoftwareVersion = value;
      if (c.column == 5)
        d.Uptime = value;
      if (c.column == 6)
        d.Temperature = value;
      return d;
    };
    if (c.column == 1) {
      for (const char* ip : {"10.0.0.10", "10.0.0.3", "9.0.0.1"}) {
        Registry().MergeReceiver(Device(ip, "A"));
      }
      host.Sync();
      ClickHeader(host.table, 1);
      Registry().MergeReceiver(Device("10.0.0.2", "A"));
    } else {
      for (int i = 0; i < 3; ++i) {
        Registry().MergeReceiver(device("10.0.0." + std::to_string(i + 1), c.values[i]));
      }
      host.Sync();
      ClickHeader(host.table, c.column);
      Registry().MergeReceiver(device("10.0.0.1", c.changedTo));
      Registry().MergeReceiver(device("10.0.0.4", c.added));
    }
    host.Sync();
    const QStringList& ascending = c.ascending;
    EXPECT_EQ(host.Column(c.column), ascending);
    ClickHeader(host.table, c.column);
    QStringList descending(ascending.rbegin(), ascending.rend());
    // Empty cells stay last.
    if (descending.first().isEmpty()) {
      descending.removeFirst();
      descending << "";
    }
    EXPECT_EQ(host.Column(c.column), descending);
    EXPECT_EQ(host.table->header()->sortIndicatorOrder(), Qt::DescendingOrder);
  }
}

// The first change after a quiet start shows at once, on the registry's notification alone (no
// poll brings it); a change within a second of it waits for the rest of that second.
TEST_F(DeviceModel, TheFirstChangeShowsAtOnceLaterOnesWhenTheSecondIsOver) {
  TableHost host(Registry());
  QTimer* pending = host.devices->findChild<QTimer*>("pendingRefreshTimer");
  ASSERT_NE(pending, nullptr);
  Registry().MergeReceiver(Device("10.0.0.1", "A"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.Rows() == 1; }, 5000))
      << "waited for host.Rows() == 1";
  EXPECT_FALSE(pending->isActive()) << "shown without waiting";

  Registry().MergeReceiver(Device("10.0.0.2", "A"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending->isActive(); }, 5000))
      << "waited for pending->isActive()";
  EXPECT_EQ(host.Rows(), 1) << "within the second: held";
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.Rows() == 2; }, 5000))
      << "waited for host.Rows() == 2";
  EXPECT_EQ(host.Status(), " Total: 2   A: 2");
}

}  // namespace
}  // namespace lanspotter::test
