#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>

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
  SetSaveFileNameHandler([path] { return QString::fromStdString(path); });
  Filter("roof");
  Press(Qt::Key_S, Qt::ControlModifier);
  std::vector<std::string> saved;
  for (const auto& device : nlohmann::json::parse(ReadAll(path))) {
    saved.push_back(device.at("IPAddress").get<std::string>());
  }
  EXPECT_EQ(saved, (std::vector<std::string>{"10.0.0.12", "10.0.0.1"}));
}

}  // namespace
}  // namespace lanspotter::test
