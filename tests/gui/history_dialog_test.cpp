#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>

#include "diag/event_log.h"
#include "diag/local_time.h"
#include "fleet/device_history.h"
#include "fleet/history_store.h"
#include "gui/history_dialog.h"
#include "gui/presence_strip_view.h"
#include "gui/status_note.h"
#include "support/files.h"
#include "window_fixture.h"

namespace lanspotter::test {
namespace {

constexpr const char* kMac = "00:1a:2b:3c:4d:01";
constexpr std::int64_t kHour = 3600;

FleetEvent Event(FleetEventKind kind, std::int64_t time, std::string host = "rx-roof") {
  FleetEvent e;
  e.kind = kind;
  e.timeUtc = time;
  e.ip = "10.0.0.1";
  e.mac = kMac;
  e.hostname = std::move(host);
  e.deviceType = "RX-300";
  return e;
}

QDialog* OpenDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "historyDialog" && widget->isVisible()) {
      return qobject_cast<QDialog*>(widget);
    }
  }
  return nullptr;
}

// The window keeps its history in a real SQLite file, which already holds three days of one
// device; the user opens "History…" on its row.
class HistoryDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    historyFile_ = temp_.path().toStdString() + "/state/history.db";
    std::filesystem::create_directories(temp_.path().toStdString() + "/state");
    std::string error;
    auto store = HistoryStore::OpenForWriting(historyFile_, kDefaultKeepDays, error);
    ASSERT_NE(store, nullptr) << error;
    now_ = UtcClockSeconds();
    FleetEvent silent = Event(FleetEventKind::Silent, now_ - 48 * kHour);
    silent.silentFor = 30;
    FleetEvent back = Event(FleetEventKind::Back, now_ - 24 * kHour);
    back.silentFor = 24 * kHour;
    FleetEvent changed = Event(FleetEventKind::Changed, now_ - 2 * kHour);
    changed.changed = {{"hostname", "rx-old", "rx-roof"}};
    ASSERT_TRUE(store->Write(
        {}, {Event(FleetEventKind::Appeared, now_ - 72 * kHour), silent, back, changed}, now_,
        error))
        << error;
  }

  std::int64_t now_ = 0;
};

TEST_F(HistoryDialogTest, TheRowMenusHistoryShowsTheEventsNewestFirstAndTheWeek) {
  StartWithDevices({Device("10.0.0.1", "RX-300", "rx-roof", "1.0", "00:1A:2B:3C:4D:01"),
                    Device("10.0.0.2", "RX-500", "rx-cellar", "1.2", "00:1A:2B:3C:4D:02")});
  // The window's own recorder tells the device's answer as it starts.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ReadDeviceHistory(historyFile_, kMac, now_ + 10).events.size() == 5; }, 5000));

  QTreeView* table = Window()->DeviceTableView();
  const QRect row = table->visualRect(table->model()->index(0, 2));
  QTest::mouseClick(Window()->windowHandle(), Qt::RightButton, {},
                    table->viewport()->mapTo(Window(), row.center()));
  QMenu* menu = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr && menu->isVisible();
  }));
  auto* item = menu->findChild<QAction*>("historyItem");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QString("Hi&story\u2026"));
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  ASSERT_TRUE(QTest::qWaitFor([] { return OpenDialog() != nullptr; }));
  QDialog* dialog = OpenDialog();
  EXPECT_EQ(dialog->windowTitle(), "LanSpotter: History of rx-roof (10.0.0.1)");
  EXPECT_FALSE(dialog->findChild<QLabel*>("historyNote")->isVisible());

  auto* events = dialog->findChild<QTreeWidget*>("historyEvents");
  ASSERT_EQ(events->topLevelItemCount(), 5);
  QStringList kinds;
  for (int i = 0; i < events->topLevelItemCount(); ++i) {
    kinds << events->topLevelItem(i)->text(1);
  }
  EXPECT_EQ(kinds, QStringList({"appeared", "changed", "back", "silent", "appeared"}));
  EXPECT_EQ(events->topLevelItem(1)->text(3), "hostname: rx-old -> rx-roof");
  EXPECT_EQ(events->topLevelItem(2)->text(3), "silent for 1d 0h");
  // Local time, as the rest of the window shows it.
  EXPECT_EQ(events->topLevelItem(4)->text(0), QDateTime::fromSecsSinceEpoch(now_ - 72 * kHour)
                                                  .toLocalTime()
                                                  .toString("yyyy-MM-dd HH:mm:ss"));

  auto* strip = dialog->findChild<PresenceStripView*>("presenceStrip");
  ASSERT_TRUE(strip->isVisible());
  // Four days before the first event, then two days answering and one silent; the hours in
  // which the state changed are partly, as many as the minute of now makes them.
  const QString description = strip->accessibleDescription();
  EXPECT_TRUE(description.startsWith("Hours of the last seven days: unknown 9"))
      << description.toStdString();
  for (const char* part : {", answering 4", ", silent 2", ", partly "}) {
    EXPECT_TRUE(description.contains(part)) << description.toStdString();
  }
  // The newest hour, under the pointer: its tooltip.
  const QPoint last(strip->width() - 1, strip->height() / 2);
  QHelpEvent help(QEvent::ToolTip, last, strip->mapToGlobal(last));
  QApplication::sendEvent(strip, &help);
  EXPECT_TRUE(QToolTip::text().endsWith("(now): answering")) << QToolTip::text().toStdString();
  EXPECT_EQ(QToolTip::text(), strip->HourText(kStripHours - 1));
  // Five days ago the device was silent all hour long; before the first event, nothing is known.
  EXPECT_TRUE(strip->HourText(kStripHours - 1 - 36).endsWith(": silent"));
  EXPECT_TRUE(strip->HourText(0).endsWith(": unknown"));

  QTest::mouseClick(dialog->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([] { return OpenDialog() == nullptr; }));
}

// Without a history to show, the dialog says so in one line.
TEST_F(HistoryDialogTest, WithoutAHistoryTheDialogSaysWhyInOneLine) {
  StartWithDevices({Device("10.0.0.1", "RX-300", "rx-roof", "1.0", "00:1A:2B:3C:4D:01")});
  const std::string corrupt = temp_.path().toStdString() + "/corrupt.db";
  WriteAll(corrupt, std::string(4096, 'x'));
  const struct {
    const char* name;
    std::string file;
    QString note;
  } cases[] = {
      {"history off", "",
       "No history is kept: switch it on in Settings (\u201cKeep a history of the devices\u201d)."},
      {"corrupt file", corrupt,
       QString::fromStdString("The history cannot be read: " + corrupt +
                              ": file is not a database")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryDialog dialog(Window(), Device("10.0.0.1"), c.file);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* note = dialog.findChild<QLabel*>("historyNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), c.note);
    EXPECT_FALSE(dialog.findChild<QTreeWidget*>("historyEvents")->isVisible());
    EXPECT_FALSE(dialog.findChild<PresenceStripView*>("presenceStrip")->isVisible());
  }
}

// A history file the window cannot use is one line in the status bar and in the log; the table
// goes on showing what answers.
TEST_F(HistoryDialogTest, AFileTheWindowCannotUseIsOneLineAndDiscoveryGoesOn) {
  WriteAll(historyFile_, std::string(4096, 'x'));
  std::filesystem::remove(historyFile_ + "-wal");
  StartWithDevices({Device("10.0.0.1", "RX-300", "rx-roof", "1.0", "00:1A:2B:3C:4D:01")});
  const QString line = QString::fromStdString(
      "history " + historyFile_ + ": file is not a database; discovery goes on without history");
  ASSERT_TRUE(QTest::qWaitFor([&] { return StatusNote(Window()->StatusBar()) == line; }, 5000))
      << StatusNote(Window()->StatusBar()).toStdString();
  const std::vector<std::string> log = EventLog().Lines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [&](const std::string& l) {
                            return l.find(line.toStdString()) != std::string::npos;
                          }),
            1);
  EXPECT_EQ(Window()->HistoryFileInUse(), "");
  Registry().MergeReceiver(Device("10.0.0.2"));
  Window()->Devices()->Refresh();
  EXPECT_EQ(RowCount(Window()->DeviceTableView()), 2);
}

// The option, where the window has a history: switched off in Settings, the recording ends.
TEST_F(HistoryDialogTest, SettingsSwitchTheHistoryOffAndOn) {
  Start();
  EXPECT_EQ(Window()->HistoryFileInUse(), historyFile_);
  Window()->findChild<QAction*>("settingsAction")->trigger();
  QWidget* settings = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    settings = Window()->findChild<QWidget*>("settingsDialog");
    return settings != nullptr && settings->isVisible();
  }));
  auto* box = settings->findChild<QCheckBox*>("keepHistoryBox");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(box->isVisible());
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
  QTest::mouseClick(settings->findChild<QPushButton*>("applyButton"), Qt::LeftButton);
  EXPECT_EQ(Window()->HistoryFileInUse(), "");
  EXPECT_FALSE(Window()->CurrentSettings().keepHistory);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, box->height() / 2));
  QTest::mouseClick(settings->findChild<QPushButton*>("okButton"), Qt::LeftButton);
  EXPECT_EQ(Window()->HistoryFileInUse(), historyFile_);
}

}  // namespace
}  // namespace lanspotter::test
