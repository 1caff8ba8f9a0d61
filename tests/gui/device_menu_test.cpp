#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "gui/device_table.h"
#include "window_fixture.h"

namespace lanspotter::test {
namespace {

// The whole window with three devices, as the user opens the context menu of the table.
class DeviceMenu : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    StartWithDevices({Device("10.0.0.1", "RX\t300", "rx-roof", "1.0", "AA:01"),
                      Device("10.0.0.2", "RX-500", "rx-cellar", "1.2", "AA:02"),
                      Device("10.0.0.3", "TX-9", "rx-mast", "2.0", "AA:03")});
    ASSERT_EQ(RowCount(Table()), 3);
    QGuiApplication::clipboard()->clear();
  }

  QTreeView* Table() const { return Window()->DeviceTableView(); }
  static QMenu* Menu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
  // The Menu key as the desktop delivers it: a context menu request from the keyboard.
  void MenuKey() {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, {},
                            Table()->viewport()->mapToGlobal(QPoint()));
    QApplication::sendEvent(Table()->viewport(), &event);
  }
  void WaitForMenu() {
    ASSERT_TRUE(QTest::qWaitFor([] { return Menu() != nullptr && Menu()->isVisible(); }));
    EXPECT_EQ(Menu()->objectName(), "deviceMenu");
  }
};

TEST_F(DeviceMenu, RightClickSelectsTheRowAndItsMenuCopiesIt) {
  SelectRows(Table(), {0});
  const QRect row = Table()->visualRect(Table()->model()->index(2, 2));
  // Through the window, as the desktop delivers it, so that the press becomes a menu request.
  QTest::mouseClick(Window()->windowHandle(), Qt::RightButton, {},
                    Table()->viewport()->mapTo(Window(), row.center()));
  ASSERT_NO_FATAL_FAILURE(WaitForMenu());
  EXPECT_EQ(SelectedRowCount(Table()), 1);
  EXPECT_TRUE(IsRowSelected(Table(), 2));
  QStringList captions;
  for (const QAction* action : Menu()->actions()) {
    if (!action->isSeparator()) {
      captions << action->text();
    }
  }
  EXPECT_EQ(captions,
            QStringList({"&Open by IP address", "Open by &host name", "&Copy IP address(es)",
                         "Copy host &name(s)", "Copy &MAC address(es)", "Copy &row(s)"}));
  QTest::keyClick(Menu(), Qt::Key_N);
  ASSERT_TRUE(QTest::qWaitFor([] { return Menu() == nullptr; }));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "rx-mast");
}

TEST_F(DeviceMenu, EachItemActsOnTheSelectedRows) {
  UrlCatcher urls;
  const QString header = Captions(Table()).join(u'\t');
  const struct {
    Qt::Key key;
    QString copied;
    QStringList opened;
  } cases[] = {
      {Qt::Key_C, "10.0.0.1,10.0.0.3", {}},
      {Qt::Key_N, "rx-roof,rx-mast", {}},
      {Qt::Key_M, "AA:01,AA:03", {}},
      {Qt::Key_O, "", {"http://10.0.0.1/", "http://10.0.0.3/"}},
      {Qt::Key_H, "", {"http://rx-roof/", "http://rx-mast/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    QGuiApplication::clipboard()->clear();
    const qsizetype before = urls.Opened().size();
    SelectRows(Table(), {0, 2});
    MenuKey();
    ASSERT_NO_FATAL_FAILURE(WaitForMenu());
    QTest::keyClick(Menu(), c.key);
    ASSERT_TRUE(QTest::qWaitFor([] { return Menu() == nullptr; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
    EXPECT_EQ(urls.Opened().mid(before), c.opened);
  }
}

TEST_F(DeviceMenu, CopyRowsGivesACaptionLineAndOneTabSeparatedLinePerDevice) {
  SelectRows(Table(), {0, 1});
  Press(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_NO_FATAL_FAILURE(WaitForMenu());
  QTest::keyClick(Menu(), Qt::Key_R);
  ASSERT_TRUE(QTest::qWaitFor([] { return Menu() == nullptr; }));
  const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
  ASSERT_EQ(lines.size(), 4);  // the last line break ends the last row
  EXPECT_EQ(lines[0], Captions(Table()).join(u'\t'));
  EXPECT_TRUE(lines[0].startsWith("Device Type\tIP-Address\tHostname\t"));
  const int columns = ColumnCount(Table());
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(lines[row + 1].split(u'\t').size(), columns) << lines[row + 1].toStdString();
  }
  // A tab inside a cell must not shift the columns.
  EXPECT_TRUE(lines[1].startsWith("RX 300\t10.0.0.1\trx-roof\t1.0\tAA:01"));
  EXPECT_TRUE(lines[2].startsWith("RX-500\t10.0.0.2\trx-cellar\t1.2\tAA:02"));
  EXPECT_EQ(lines[3], "");
}

TEST_F(DeviceMenu, CtrlCStillCopiesTheAddressesAndNoSelectionGivesNoMenu) {
  SelectRows(Table(), {1, 2});
  Press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.0.0.2,10.0.0.3");
  Table()->clearSelection();
  MenuKey();
  QApplication::processEvents();
  EXPECT_EQ(Menu(), nullptr);
}

}  // namespace
}  // namespace lanspotter::test
