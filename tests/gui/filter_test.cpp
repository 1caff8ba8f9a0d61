#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "discovery/detection.h"
#include "gui/device_table.h"
#include "gui/file_dialog.h"
#include "support/files.h"
#include "window_fixture.h"

namespace lanspotter::test {
namespace {

// The whole window with three devices, as the user narrows the list by typing.
class FilterWindow : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    StartWithDevices({Device("10.0.0.1", "RX-300", "rx-roof"),
                      Device("10.0.0.2", "RX-500", "rx-cellar"),
                      Device("10.0.0.12", "TX-9", "Roof-Mast", "2.0", "CC:DD")});
    ASSERT_EQ(RowCount(Table()), 3);
    // Sorted by address, descending: the filter keeps the table's order.
    ClickHeader(Table(), kIpColumn);
    ClickHeader(Table(), kIpColumn);
    ASSERT_EQ(ColumnCells(Table(), kIpColumn), QStringList({"10.0.0.12", "10.0.0.2", "10.0.0.1"}));
    ASSERT_NE(Field(), nullptr);
  }
  void TearDown() override {
    SetSaveFileNameHandler({});
    WindowTest::TearDown();
  }

  QTreeView* Table() const { return Window()->DeviceTableView(); }
  QLineEdit* Field() const { return Window()->findChild<QLineEdit*>("filterField"); }
  QString Status() const { return StatusLineLabel(Window()->StatusBar())->text(); }
  QStringList Shown() const { return ColumnCells(Table(), kIpColumn); }
  // Ctrl+F from the table, then the text typed key by key.
  void Filter(const QString& text) {
    Press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), Field());
    QTest::keyClicks(Field(), text);
  }
};

TEST_F(FilterWindow, TypingShowsOnlyTheRowsThatContainTheText) {
  EXPECT_EQ(Field()->placeholderText(), "Filter");
  EXPECT_TRUE(Field()->isClearButtonEnabled());
  EXPECT_EQ(Field()->accessibleName(), "Filter");
  const QString unfiltered = Status();
  EXPECT_TRUE(unfiltered.startsWith(" Total: 3")) << unfiltered.toStdString();
  const struct {
    const char* typed;
    QStringList shown;
  } cases[] = {
      {"roof", {"10.0.0.12", "10.0.0.1"}},  // the host name, whatever its case
      {"ROOF-m", {"10.0.0.12"}},
      {"rx-", {"10.0.0.2", "10.0.0.1"}},  // the type and the host name
      {"10.0.0.1", {"10.0.0.12", "10.0.0.1"}},
      {"cc:dd", {"10.0.0.12"}},  // the MAC address
      {"2.0", {"10.0.0.12"}},    // the version
      {"no such device", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Field()->clear();
    Table()->setFocus();
    Filter(c.typed);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(Status(), QString(" Showing %1 of 3").arg(c.shown.size()));
    // A filter that hides every row does not claim that nothing has answered.
    EXPECT_FALSE(Table()->viewport()->findChild<QLabel*>("emptyViewHint")->isVisible());
  }
  Field()->clear();
  EXPECT_EQ(Shown(), QStringList({"10.0.0.12", "10.0.0.2", "10.0.0.1"}));
  EXPECT_EQ(Status(), unfiltered);
}

TEST_F(FilterWindow, ADeviceThatComesWhileFilteredIsShownOnlyWhenItMatches) {
  Filter("roof");
  Registry().MergeReceiver(Device("10.0.0.7", "RX-300", "roof-2"));
  Registry().MergeReceiver(Device("10.0.0.8", "RX-300", "garden"));
  Window()->Devices()->Refresh();
  EXPECT_EQ(Shown(), QStringList({"10.0.0.12", "10.0.0.7", "10.0.0.1"}));
  EXPECT_EQ(Status(), " Showing 3 of 5");
}

TEST_F(FilterWindow, EscEmptiesTheFieldThenGoesBackToTheTableAndNeverQuits) {
  QSignalSpy closed(Window(), &lanspotter::MainWindow::Closed);
  Filter("cellar");
  ASSERT_EQ(Shown(), QStringList({"10.0.0.2"}));
  QTest::keyClick(Field(), Qt::Key_Escape);
  EXPECT_EQ(Field()->text(), "");
  EXPECT_EQ(RowCount(Table()), 3);
  EXPECT_EQ(QApplication::focusWidget(), Field());
  QTest::keyClick(Field(), Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), Table());
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(Window()->isVisible());
  // On the table, Esc quits as before.
  Press(Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 1);
}

// Esc anywhere in the window takes a set filter away first; only the next one ends the program.
TEST_F(FilterWindow, EscFromTheTableClearsTheFilterBeforeItQuits) {
  QSignalSpy closed(Window(), &lanspotter::MainWindow::Closed);
  const struct {
    const char* how;
    bool menuFirst;
  } cases[] = {{"Esc on the table", false}, {"Esc that closed a menu, then Esc", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Filter("roof");
    QTest::keyClick(Field(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Table());
    if (c.menuFirst) {
      Press(Qt::Key_D, Qt::AltModifier);
      auto* menu = Window()->findChild<QMenu*>("doMenu");
      ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000));
      QTest::keyClick(menu, Qt::Key_Escape);
      ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000));
      // The menu bar keeps the keyboard after its menu closed; Esc leaves it.
      if (QApplication::focusWidget() != Table()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      }
    }
    Press(Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_EQ(Field()->text(), "");
    EXPECT_EQ(Shown(), QStringList({"10.0.0.12", "10.0.0.2", "10.0.0.1"}));
    Table()->setFocus();
  }
  Press(Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 1);
}

TEST_F(FilterWindow, CtrlQQuitsWithAFilterSet) {
  QSignalSpy closed(Window(), &lanspotter::MainWindow::Closed);
  Filter("roof");
  QTest::keyClick(Field(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(Window()->isVisible());
}

// Tab from the filter gives the table a current, selected row: Enter opens it at once.
TEST_F(FilterWindow, EnterAfterTabFromTheFilterOpensTheFirstShownRow) {
  UrlCatcher urls;
  Filter("rx-");
  QTest::keyClick(Field(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Table());
  EXPECT_EQ(Table()->currentIndex().row(), 0);
  QTest::keyClick(Table(), Qt::Key_Return);
  EXPECT_EQ(urls.Opened(), QStringList({"http://10.0.0.2/"}));
}

TEST_F(FilterWindow, TabAndDownGoOnToTheTable) {
  for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Down}) {
    SCOPED_TRACE(key);
    Table()->setFocus();
    Filter("x");
    QTest::keyClick(Field(), key);
    EXPECT_EQ(QApplication::focusWidget(), Table());
    Field()->clear();
  }
}

TEST_F(FilterWindow, CtrlAAndCtrlCTakeOnlyTheShownRows) {
  Filter("roof");
  QTest::keyClick(Field(), Qt::Key_Tab);
  Press(Qt::Key_A, Qt::ControlModifier);
  Press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.0.0.12,10.0.0.1");
}

TEST_F(FilterWindow, RowsSelectedBeforeTheFilterAreLeftOutWhenHidden) {
  Table()->selectAll();
  Filter("cellar");
  Table()->setFocus();
  Press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.0.0.2");
}

TEST_F(FilterWindow, FunctionKeysOpenOnlyTheShownRows) {
  UrlCatcher urls;
  Filter("rx-");
  QTest::keyClick(Field(), Qt::Key_Down);
  Press(Qt::Key_A, Qt::ControlModifier);
  Press(Qt::Key_F9);
  EXPECT_EQ(urls.Opened(), QStringList({"http://10.0.0.2/", "http://10.0.0.1/"}));
  Press(Qt::Key_F10);
  EXPECT_EQ(urls.Opened().mid(2), QStringList({"http://rx-cellar/", "http://rx-roof/"}));
}

TEST_F(FilterWindow, CtrlSSavesOnlyTheShownRows) {
  TempDir dir("filter-save");
  const std::string path = (dir / "shown.json").string();
  SetSaveFileNameHandler(
      [path](const SaveFileQuestion&) { return SaveFileAnswer{QString::fromStdString(path)}; });
  Filter("roof");
  Press(Qt::Key_S, Qt::ControlModifier);
  std::vector<std::string> saved;
  for (const auto& device : nlohmann::json::parse(ReadAll(path))) {
    saved.push_back(device.at("IPAddress").get<std::string>());
  }
  EXPECT_EQ(saved, (std::vector<std::string>{"10.0.0.12", "10.0.0.1"}));
}

std::atomic<std::int64_t> gNow{1'700'000'000};
std::int64_t Now() {
  return gNow.load();
}

// The View menu from the keyboard: only the silent or only the answering devices, and the
// columns' check list.
using ViewMenu = WindowTest;

TEST_F(ViewMenu, ShowsOnlySilentOrOnlyAnsweringDevicesAndTheColumns) {
  gNow = 1'700'000'000;
  Engine().SetClock(&Now);
  Start("[table]\nKeepSilent=1\n");
  Registry().MergeReceiver(Device("10.0.0.1", "RX-300", "rx-roof"));
  // Heard in a second round too: only such a device is kept silent.
  Registry().StartPingRound();
  Registry().MergeReceiver(Device("10.0.0.1", "RX-300", "rx-roof"));
  gNow += kSilenceLimit + 1;
  Registry().MergeReceiver(Device("10.0.0.2", "RX-300", "rx-cellar"));
  Press(Qt::Key_F5);
  Window()->Devices()->Refresh();
  QTreeView* table = Window()->DeviceTableView();
  QLabel* status = StatusLineLabel(Window()->StatusBar());
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().startsWith(" Total: 2, 1 silent"); }))
      << status->text().toStdString();
  auto* view = Window()->findChild<QMenu*>("viewMenu");
  ASSERT_NE(view, nullptr);
  const struct {
    Qt::Key key;
    QStringList shown;
  } cases[] = {
      {Qt::Key_S, {"10.0.0.1"}},
      {Qt::Key_A, {"10.0.0.2"}},              // the other one instead
      {Qt::Key_A, {"10.0.0.1", "10.0.0.2"}},  // off again: every device
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
    Press(Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
    QTest::keyClick(view, c.key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 5000));
    EXPECT_EQ(ColumnCells(table, kIpColumn), c.shown);
    if (c.shown.size() == 1) {
      EXPECT_EQ(status->text(), " Showing 1 of 2");
    }
  }

  // Columns › Uptime, by the keyboard alone.
  ASSERT_FALSE(Captions(table).contains("Uptime"));
  Press(Qt::Key_V, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
  QTest::keyClick(view, Qt::Key_C);
  auto* columns = Window()->findChild<QMenu*>("viewColumnsMenu");
  ASSERT_TRUE(QTest::qWaitFor([&] { return columns->isVisible(); }, 5000));
  QAction* uptime = columns->findChild<QAction*>("columnUptime");
  ASSERT_NE(uptime, nullptr);
  for (int step = 0; step < 20 && columns->activeAction() != uptime; ++step) {
    QTest::keyClick(columns, Qt::Key_Down);
  }
  QTest::keyClick(columns, Qt::Key_Return);
  EXPECT_TRUE(Captions(table).contains("Uptime"));
}

}  // namespace
}  // namespace lanspotter::test
