#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "discovery/last_seen_text.h"
#include "gui/device_table.h"
#include "gui/main_window.h"
#include "gui/settings_dialog.h"
#include "support/files.h"
#include "window_fixture.h"

namespace lanspotter::test {
namespace {

const QStringList kFixedCaptions{"Device Type", "IP-Address", "Hostname", "Software-Version",
                                 "MAC-Address"};

// The header's column chooser, opened by a right click on `column`'s caption.
QMenu* OpenColumnChooser(QTreeView* table, int column) {
  QHeaderView* header = table->header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
  // Through the window, as the desktop delivers it, so that the press becomes a menu request.
  QTest::mouseClick(table->window()->windowHandle(), Qt::RightButton, {},
                    header->viewport()->mapTo(table->window(), at));
  QMenu* menu = nullptr;
  const bool shown = QTest::qWaitFor([&] {
    menu = header->findChild<QMenu*>("columnMenu");
    return menu != nullptr && menu->isVisible();
  });
  return shown ? menu : nullptr;
}

// Clicks the chooser's entry of `key` (a settings file field name) and waits for it to go.
void ChooseColumn(QTreeView* table, const QString& key) {
  QPointer<QMenu> menu = OpenColumnChooser(table, 0);
  ASSERT_TRUE(menu) << "no column chooser";
  QAction* action = menu->findChild<QAction*>("column" + key);
  ASSERT_NE(action, nullptr) << key.toStdString();
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
}

// Drags the right edge of `column`'s caption by `by` pixels.
void DragColumnEdge(QTreeView* table, int column, int by) {
  QHeaderView* header = table->header();
  const QPoint edge(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                    header->height() / 2);
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
  QTest::mouseMove(header->viewport(), edge + QPoint(by / 2, 0));
  QTest::mouseMove(header->viewport(), edge + QPoint(by, 0));
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(by, 0));
}

// Drags `column`'s caption onto the left part of the caption shown at `visual`.
void DragColumnTo(QTreeView* table, int column, int visual) {
  QHeaderView* header = table->header();
  const int y = header->height() / 2;
  const QPoint from(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, y);
  const int target = header->logicalIndex(visual);
  const QPoint to(header->sectionViewportPosition(target) + 5, y);
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
  QTest::mouseMove(header->viewport(), from + (to - from) / 2);
  QTest::mouseMove(header->viewport(), to);
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, to);
}

QStringList ShownCaptions(const QTreeView* table) {
  QStringList captions;
  const QHeaderView* header = table->header();
  for (int visual = 0; visual < header->count(); ++visual) {
    if (!header->isSectionHidden(header->logicalIndex(visual))) {
      captions
          << table->model()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString();
    }
  }
  return captions;
}

int ColumnOf(const QTreeView* table, const QString& caption) {
  return static_cast<int>(Captions(table).indexOf(caption));
}

QStringList SelectedAddresses(const QTreeView* table) {
  QStringList addresses;
  for (const QModelIndex& row : table->selectionModel()->selectedRows(kIpColumn)) {
    addresses << row.data().toString();
  }
  addresses.sort();
  return addresses;
}

class TableLayoutTest : public WindowTest {
 protected:
  QTreeView* Table() const { return Window()->DeviceTableView(); }
  std::string SettingsPath() const { return dirs_.ConfigDir + "/lanspotter.ini"; }

  void AddDevices(int count) {
    for (int n = 1; n <= count; ++n) {
      const std::string number = std::to_string(n);
      Registry().MergeReceiver(Device("10.0.0." + number, "RX-300", "rx-" + number, "1." + number,
                                      "aa:" + number, number + "d", "4" + number));
    }
    Window()->Devices()->Refresh();
  }

  void ApplyInSettings(const char* box, bool checked) {
    Window()->findChild<QAction*>("settingsAction")->trigger();
    QWidget* dialog = windows_->Settings;
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
    auto* check = dialog->findChild<QCheckBox*>(box);
    if (check->isChecked() != checked) {
      QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(5, check->height() / 2));
    }
    QTest::mouseClick(dialog->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }));
  }
};

// Columns switched on and off, in the header's chooser and in Settings, one after the other:
// the rows stay selected and scrolled, the sort and the width the user gave a column stay.
TEST_F(TableLayoutTest, ColumnsComeAndGoWithoutLosingTheUsersTable) {
  Start();
  AddDevices(60);
  QTreeView* table = Table();
  QHeaderView* header = table->header();
  ClickHeader(table, 2);
  ClickHeader(table, 2);
  ASSERT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  DragColumnEdge(table, 2, 60);
  const int hostWidth = header->sectionSize(2);
  SelectRows(table, {3, 5, 40});
  const QStringList selected = SelectedAddresses(table);
  ASSERT_EQ(selected.size(), 3);
  table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
  const int scrolled = table->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  const QStringList hosts = ColumnCells(table, 2);

  const struct {
    const char* how;  // a chooser entry, or a Settings box
    bool on;
    QStringList optional;
  } steps[] = {
      {"Uptime", true, {"Uptime"}},
      {"LastSeen", true, {"Uptime", "Last Seen"}},
      {"showTemperatureBox", true, {"Uptime", "Temperature", "Last Seen"}},
      {"Uptime", false, {"Temperature", "Last Seen"}},
      {"showUptimeBox", true, {"Uptime", "Temperature", "Last Seen"}},
      {"Temperature", false, {"Uptime", "Last Seen"}},
      {"LastSeen", false, {"Uptime"}},
      {"showUptimeBox", false, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.how) + (step.on ? " on" : " off"));
    const QString how = step.how;
    if (how.endsWith("Box")) {
      ApplyInSettings(step.how, step.on);
    } else {
      ChooseColumn(table, how);
    }
    Window()->Devices()->Refresh();
    EXPECT_EQ(Captions(table), kFixedCaptions + step.optional);
    EXPECT_EQ(Window()->CurrentSettings().showUptime, step.optional.contains("Uptime"));
    EXPECT_EQ(Window()->CurrentSettings().showTemperature, step.optional.contains("Temperature"));
    EXPECT_EQ(Window()->Devices()->ShowsLastSeen(), step.optional.contains("Last Seen"));
    EXPECT_EQ(SelectedAddresses(table), selected);
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(header->sortIndicatorSection(), 2);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(ColumnCells(table, 2), hosts);
    EXPECT_EQ(header->sectionSize(2), hostWidth);
    if (step.optional.contains("Uptime")) {
      EXPECT_EQ(Cell(table, 0, 5), hosts.front().mid(3) + "d") << "filled in the rows there are";
    }
  }
}

TEST_F(TableLayoutTest, TheChooserListsEveryColumnAndHidesAllButTheAddress) {
  Start();
  AddDevices(3);
  Window()->Devices()->ShowColumn(DeviceField::Temperature, true);
  QPointer<QMenu> menu = OpenColumnChooser(Table(), 1);
  ASSERT_TRUE(menu);
  const struct {
    const char* key;
    const char* text;
    bool checked;
    bool enabled;
  } entries[] = {
      {"DeviceType", "Device Type", true, true},
      {"IPAddress", "IP-Address", true, false},
      {"Hostname", "Hostname", true, true},
      {"SoftwareVersion", "Software-Version", true, true},
      {"MACAddress", "MAC-Address", true, true},
      {"Uptime", "Uptime", false, true},
      {"Temperature", "Temperature", true, true},
      {"LastSeen", "Last Seen", false, true},
  };
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), std::size(entries));
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    SCOPED_TRACE(entries[i].key);
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->objectName(), QString("column") + entries[i].key);
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->text(), entries[i].text);
    EXPECT_TRUE(actions[static_cast<qsizetype>(i)]->isCheckable());
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->isChecked(), entries[i].checked);
    EXPECT_EQ(actions[static_cast<qsizetype>(i)]->isEnabled(), entries[i].enabled);
  }
  // The address's entry does nothing: the row's key stays.
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                    menu->actionGeometry(actions[1]).center());
  ASSERT_TRUE(menu);
  menu->close();
  EXPECT_EQ(ShownCaptions(Table()), kFixedCaptions + QStringList{"Temperature"});

  // Hidden columns leave the header and what Copy row(s) gives; the others keep their widths.
  ChooseColumn(Table(), "Hostname");
  ChooseColumn(Table(), "DeviceType");
  EXPECT_EQ(ShownCaptions(Table()),
            QStringList({"IP-Address", "Software-Version", "MAC-Address", "Temperature"}));
  const int addressWidth = Table()->header()->sectionSize(kIpColumn);
  EXPECT_GT(addressWidth, 0);
  menu = OpenColumnChooser(Table(), kIpColumn);
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->findChild<QAction*>("columnHostname")->isChecked());
  EXPECT_FALSE(menu->findChild<QAction*>("columnDeviceType")->isChecked());
  menu->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  // The row menu's Copy row(s), on the first row.
  QTest::mouseClick(
      Window()->windowHandle(), Qt::RightButton, {},
      Table()->viewport()->mapTo(
          Window(), Table()->visualRect(Table()->model()->index(0, kIpColumn)).center()));
  QMenu* rowMenu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    rowMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return rowMenu != nullptr && rowMenu->isVisible();
  }));
  QTest::keyClick(rowMenu, Qt::Key_R);
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "IP-Address\tSoftware-Version\tMAC-Address\tTemperature\n10.0.0.1\t1.1\taa:1\t41\n");

  // Shown again, where it was.
  ChooseColumn(Table(), "Hostname");
  EXPECT_EQ(ShownCaptions(Table()), QStringList({"IP-Address", "Hostname", "Software-Version",
                                                 "MAC-Address", "Temperature"}));
  EXPECT_GT(Table()->header()->sectionSize(2), 0);
}

// The header from the keyboard: Tab from the table reaches it, Left and Right pick a column,
// Space sorts by it, Shift+F10 and the Menu key open the column menu under it, and the menu's
// keys hide a column.
TEST_F(TableLayoutTest, TheHeaderWorksFromTheKeyboard) {
  Start();
  AddDevices(3);
  QHeaderView* header = Table()->header();
  Table()->setFocus();
  QTest::keyClick(Table(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), header);
  for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}) {
    QTest::keyClick(header, key);
  }
  QTest::keyClick(header, Qt::Key_Space);
  EXPECT_EQ(header->sortIndicatorSection(), 2);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  QTest::keyClick(header, Qt::Key_Space);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(ColumnCells(Table(), 2), QStringList({"rx-3", "rx-2", "rx-1"}));

  const auto openMenu = [&](bool menuKey) -> QMenu* {
    if (menuKey) {
      // The Menu key as the desktop delivers it: a context menu request from the keyboard.
      QContextMenuEvent event(QContextMenuEvent::Keyboard, {}, header->mapToGlobal(QPoint()));
      QApplication::sendEvent(header, &event);
    } else {
      QTest::keyClick(header, Qt::Key_F10, Qt::ShiftModifier);
    }
    QMenu* menu = nullptr;
    const bool shown = QTest::qWaitFor([&] {
      menu = header->findChild<QMenu*>("columnMenu");
      return menu != nullptr && menu->isVisible();
    });
    return shown ? menu : nullptr;
  };
  for (bool menuKey : {false, true}) {
    SCOPED_TRACE(menuKey ? "Menu key" : "Shift+F10");
    QPointer<QMenu> menu = openMenu(menuKey);
    ASSERT_TRUE(menu);
    // Under the current column's caption.
    const QPoint below = header->viewport()->mapToGlobal(
        QPoint(header->sectionViewportPosition(2), header->viewport()->height()));
    EXPECT_LE(std::abs(menu->geometry().left() - below.x()), 2);
    EXPECT_LE(std::abs(menu->geometry().top() - below.y()), 2);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  }

  QPointer<QMenu> menu = openMenu(false);
  ASSERT_TRUE(menu);
  QAction* hostname = menu->findChild<QAction*>("columnHostname");
  for (int step = 0; step < 8 && menu->activeAction() != hostname; ++step) {
    QTest::keyClick(menu, Qt::Key_Down);
  }
  ASSERT_EQ(menu->activeAction(), hostname);
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }));
  EXPECT_EQ(ShownCaptions(Table()),
            QStringList({"Device Type", "IP-Address", "Software-Version", "MAC-Address"}));
}

// The chooser and Settings switch the same options: an open Settings dialog shows what the
// chooser switched, so that its Apply does not undo it.
TEST_F(TableLayoutTest, AnOpenSettingsDialogFollowsTheChooser) {
  Start();
  Window()->findChild<QAction*>("settingsAction")->trigger();
  QWidget* dialog = windows_->Settings;
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }));
  const struct {
    const char* key;
    const char* box;
    bool checked;
  } steps[] = {{"Uptime", "showUptimeBox", true},
               {"Temperature", "showTemperatureBox", true},
               {"Uptime", "showUptimeBox", false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    ChooseColumn(Table(), step.key);
    EXPECT_EQ(dialog->findChild<QCheckBox*>(step.box)->isChecked(), step.checked);
  }
  QTest::mouseClick(dialog->findChild<QPushButton*>("applyButton"), Qt::LeftButton);
  EXPECT_EQ(Captions(Table()), kFixedCaptions + QStringList{"Temperature"});
  dialog->close();
}

// What a user makes of the table comes back after a refresh and at the next start; a file of a
// user who changed nothing gets no layout keys.
TEST_F(TableLayoutTest, TheLayoutComesBackAtTheNextStart) {
  const struct {
    const char* name;
    bool arrange;
    QStringList shown;  // the captions left to right
  } cases[] = {
      {"untouched", false, kFixedCaptions},
      {"arranged",
       true,
       {"IP-Address", "Device Type", "Hostname", "Software-Version", "Last Seen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(SettingsPath());
    Start();
    AddDevices(12);
    QTreeView* table = Table();
    QHeaderView* header = table->header();
    if (c.arrange) {
      DragColumnEdge(table, 2, 70);
      DragColumnTo(table, kIpColumn, 0);
      ClickHeader(table, 3);
      ChooseColumn(table, "LastSeen");
      ChooseColumn(table, "MACAddress");
    }
    Window()->Devices()->Refresh();
    ASSERT_EQ(ShownCaptions(table), c.shown);
    const int hostWidth = header->sectionSize(2);
    const int sorted = header->sortIndicatorSection();
    const QStringList versions = ColumnCells(table, 3);
    Window()->close();
    windows_.reset();
    const std::string stored = ReadAll(SettingsPath());
    for (const char* key :
         {"ColumnWidths=", "ColumnOrder=", "SortColumn=", "LastSeenColumn=", "HiddenColumns="}) {
      EXPECT_EQ(stored.find(key) != std::string::npos, c.arrange) << key << "\n" << stored;
    }

    StartAfresh();
    Start();
    AddDevices(12);
    table = Table();
    header = table->header();
    EXPECT_EQ(ShownCaptions(table), c.shown);
    EXPECT_EQ(header->sectionSize(2), hostWidth);
    EXPECT_EQ(header->sortIndicatorSection(), sorted);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(ColumnCells(table, 3), versions);
    if (c.arrange) {
      EXPECT_EQ(versions.mid(0, 3), QStringList({"1.1", "1.2", "1.3"})) << "sorted by version";
      EXPECT_EQ(versions.back(), "1.12");
    }
    Window()->close();
    windows_.reset();
    StartAfresh();
  }
}

// The sort follows its field when a column before it comes or goes; a sorted column that goes
// leaves the table unsorted.
using SortThroughColumnChanges = GuiTest;
TEST_F(SortThroughColumnChanges, TheSortFollowsItsField) {
  const struct {
    const char* sortedBy;
    int fieldAfter;  // the stored sort once Uptime has gone; -1: none
  } cases[] = {
      {"Temperature", static_cast<int>(DeviceField::Temperature)},
      {"Hostname", static_cast<int>(DeviceField::Hostname)},
      {"Uptime", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sortedBy);
    StartAfresh();
    Settings settings;
    settings.showUptime = true;
    settings.showTemperature = true;
    TableHost host(Registry(), settings);
    host.Show();
    Registry().MergeReceiver(Device("10.0.0.1", "RX-300", "rx-b", "1", "m", "3d", "40"));
    Registry().MergeReceiver(Device("10.0.0.2", "RX-300", "rx-c", "1", "m", "1d", "20"));
    Registry().MergeReceiver(Device("10.0.0.3", "RX-300", "rx-a", "1", "m", "2d", "30"));
    host.Sync();
    ClickHeader(host.table, ColumnOf(host.table, c.sortedBy));
    const QStringList sorted = host.Column(kIpColumn);
    host.devices->ShowColumn(DeviceField::Uptime, false);
    EXPECT_EQ(host.devices->Layout().SortField, c.fieldAfter);
    if (c.fieldAfter >= 0) {
      EXPECT_EQ(host.table->header()->sortIndicatorSection(), ColumnOf(host.table, c.sortedBy));
      EXPECT_EQ(host.Column(kIpColumn), sorted);
      host.devices->ShowColumn(DeviceField::Uptime, true);
      EXPECT_EQ(host.table->header()->sortIndicatorSection(), ColumnOf(host.table, c.sortedBy));
      EXPECT_EQ(host.Column(kIpColumn), sorted);
    }
  }
}

std::int64_t gNow = 1'700'000'000;
std::int64_t TestNow() {
  return gNow;
}

// The Last Seen column shows each device's latest answer, follows an answer that changes
// nothing else, and sorts by time.
using LastSeenColumn = GuiTest;
TEST_F(LastSeenColumn, ShowsTheLatestAnswerAndSortsByTime) {
  // The table shows the local stamp and sorts by the UTC one: both on the test's clock.
  Engine().SetClock(TestNow);
  Engine().SetUtcClock(TestNow);
  TableHost host(Registry());
  host.Show();
  host.devices->ShowColumn(DeviceField::LastSeen, true);
  const int column = ColumnOf(host.table, "Last Seen");
  ASSERT_EQ(column, 5);
  const auto at = [](std::int64_t now) {
    return QString::fromStdString(LastSeenText(now, static_cast<std::int32_t>(now)));
  };
  gNow = 1'700'000'000;
  Registry().MergeReceiver(Device("10.0.0.1", "RX-300", "rx-roof"));
  gNow += 5;
  Registry().MergeReceiver(Device("10.0.0.2", "RX-300", "rx-lab"));
  host.Sync();
  EXPECT_EQ(host.Column(column), QStringList({at(1'700'000'000), at(1'700'000'005)}));
  ClickHeader(host.table, column);
  EXPECT_EQ(host.Column(kIpColumn), QStringList({"10.0.0.1", "10.0.0.2"}));

  gNow += 60;
  Registry().MergeReceiver(Device("10.0.0.1", "RX-300", "rx-roof"));
  host.Sync();
  EXPECT_EQ(host.Column(column), QStringList({at(1'700'000'005), at(1'700'000'065)}));
  EXPECT_EQ(host.Column(kIpColumn), QStringList({"10.0.0.2", "10.0.0.1"})) << "still by time";
  ClickHeader(host.table, column);
  EXPECT_EQ(host.Column(kIpColumn), QStringList({"10.0.0.1", "10.0.0.2"})) << "descending";
}

// Once the user has given the window a width, auto width no longer changes it.
using WindowWidth = GuiTest;
TEST_F(WindowWidth, AWidthTheUserGaveTheWindowIsKept) {
  for (const bool userSized : {false, true}) {
    SCOPED_TRACE(userSized ? "sized by the user" : "auto width");
    StartAfresh();
    TableHost host(Registry());
    host.Show();
    Registry().MergeReceiver(Device("10.0.0.1", "RX-300", "rx-roof"));
    host.Sync();
    const int fitted = host.window.width();
    if (userSized) {
      // As the window system reports a drag on the frame.
      host.window.windowHandle()->resize(fitted + 57, host.window.height());
      ASSERT_TRUE(QTest::qWaitFor([&] { return host.window.width() == fitted + 57; }));
    }
    Registry().MergeReceiver(
        Device("10.0.0.2", "RX-300", "a-rather-long-host-name.of.some.receiver.example"));
    host.Sync();
    EXPECT_EQ(host.devices->WindowSizedByUser(), userSized);
    if (userSized) {
      EXPECT_EQ(host.window.width(), fitted + 57);
    } else {
      EXPECT_GT(host.window.width(), fitted + 57);
    }
    Registry().DeleteReceiver(1);
    host.Sync();
    EXPECT_EQ(host.window.width(), userSized ? fitted + 57 : fitted);
  }
}

}  // namespace
}  // namespace lanspotter::test
