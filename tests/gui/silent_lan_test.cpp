// Devices kept silent in the window (run through tests/support/with_openbox.sh): the window's
// GUI thread moves into the "pc" host of a LAN of network namespaces, with one simulated
// receiver behind each of its two cables; one of them stops answering.
#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "diag/local_time.h"
#include "discovery/detection.h"
#include "discovery/last_seen_text.h"
#include "gui/app_windows.h"
#include "gui/device_table_model.h"
#include "gui_fixture.h"
#include "support/devices.h"
#include "support/netns.h"
#include "support/process.h"
#include "support/test_lan.h"
#include "support/thread_netns.h"

namespace lanspotter::test {
namespace {

constexpr const char* kRoof = "10.77.5.2";
constexpr const char* kLab = "10.77.6.2";

std::atomic<std::int64_t> gClock{0};
std::int64_t Clock() {
  return gClock.load();
}

class SilentLan : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    lan_ = std::make_unique<TestLan>("pc");
    lan_->AddDeviceHost("roof", "eth0", "10.77.5", {});
    lan_->AddDeviceHost("lab", "eth1", "10.77.6", {});
    lan_->RouteOut();
    // On the wall clock's time, so that the last answer reads as today.
    gClock = LocalClockSeconds();
  }

  void TearDown() override {
    roof_.reset();
    lab_.reset();
    lan_.reset();
    GuiTest::TearDown();
  }

  void StartRoof() {
    roof_ = lan_->StartDevices("roof", "600", {kRoof, "RX-300,rx-roof,x,3.1,AA:BB:CC:00:00:02"});
  }

  // A real F5 in the window.
  void Detect() {
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
    QTest::keyClick(table_, Qt::Key_F5);
  }

  // The roof receiver answers one more round (only a device heard in two is kept silent), stops
  // answering and is found silent 22 s later; the lab one answers halfway, so that it is not.
  void SilenceRoof() {
    gClock += 1;
    Detect();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const std::optional<DeviceRecord> roof = FindDevice(Registry(), kRoof);
      return roof && roof->LastSeen == static_cast<std::int32_t>(gClock.load());
    })) << "the roof receiver did not answer";
    roof_.reset();
    gClock += 11;
    Detect();
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const std::optional<DeviceRecord> lab = FindDevice(Registry(), kLab);
      return lab && lab->LastSeen == static_cast<std::int32_t>(gClock.load());
    })) << "the lab receiver did not answer";
    gClock += kSilenceLimit + 1 - 11;
    Detect();
  }

  QString Status() const { return StatusLineLabel(form_->StatusBar())->text(); }

  bool WaitForStatus(const QString& text) {
    return QTest::qWaitFor([&] { return Status() == text; }, 10000);
  }

  // The row of `address` in the view as shown.
  int RowOf(const QString& address) const {
    const QStringList addresses = ColumnCells(table_, 1);
    return static_cast<int>(addresses.indexOf(address));
  }

  // The colour of a row's text as the screen shows it: of all pixels, the one that stands out
  // most from the row's background.
  QColor RowInk(const QString& address) {
    const QRect cell = table_->visualRect(table_->model()->index(RowOf(address), 0));
    const QRect row(0, cell.top(), table_->viewport()->width(), cell.height());
    const QImage image = table_->viewport()->grab(row).toImage();
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        ++counts[image.pixel(x, y) | 0xFF000000u];
      }
    }
    const QColor background(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first);
    QColor ink = background;
    for (const auto& [pixel, count] : counts) {
      if (ContrastRatio(background, QColor(pixel)) > ContrastRatio(background, ink)) {
        ink = QColor(pixel);
      }
    }
    return ink;
  }

  std::unique_ptr<TestLan> lan_;
  std::unique_ptr<ChildProcess> roof_;
  std::unique_ptr<ChildProcess> lab_;
  MainWindow* form_ = nullptr;
  DeviceView* table_ = nullptr;
};

TEST_F(SilentLan, ASilentDeviceStaysGreyedWithItsLastAnswerUntilItAnswersOrIsForgotten) {
  StartRoof();
  lab_ = lan_->StartDevices("lab", "600", {kLab, "MicroRX,rx-lab,x,1.4,AA:BB:CC:00:00:03"});
  ASSERT_FALSE(HasFailure()) << "the devices are not ready";

  ThreadInNamespace pc(lan_->Lab().Namespace("pc"));
  ASSERT_TRUE(pc.Entered());
  QTemporaryDir config;
  const ConfigDirs dirs{config.path().toStdString() + "/",
                        config.path().toStdString() + "/LanSpotter"};
  std::filesystem::create_directories(dirs.ConfigDir);
  std::ofstream(dirs.ConfigDir + "/lanspotter.ini") << "[table]\nKeepSilent=1\n";
  // Made in the namespace, on the program's port.
  UseEngine({});
  Engine().SetClock(&Clock);
  AppWindows windows(Engine(), WindowConfig{dirs, {}});
  form_ = windows.Main.get();
  table_ = form_->DeviceTableView();
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
  ASSERT_TRUE(WaitForStatus(" Total: 2   MicroRX: 1   RX-300: 1")) << Status().toStdString();
  QAction* forget = form_->findChild<QAction*>("forgetSilentAction");
  ASSERT_NE(forget, nullptr);
  EXPECT_FALSE(forget->isEnabled()) << "nothing silent to forget";

  SilenceRoof();
  ASSERT_TRUE(WaitForStatus(" Total: 2, 1 silent   MicroRX: 1   RX-300: 1"))
      << Status().toStdString();
  EXPECT_TRUE(forget->isEnabled());
  const std::optional<DeviceRecord> roof = FindDevice(Registry(), kRoof);
  ASSERT_TRUE(roof && roof->Silent);

  // Dimmed but readable, light and dark; the other row is not.
  const QPalette light = QApplication::palette();
  table_->clearSelection();
  table_->setCurrentIndex({});
  for (const auto& [name, palette] :
       {std::pair{"light", light}, std::pair{"dark", DarkPalette()}}) {
    SCOPED_TRACE(name);
    QApplication::setPalette(palette);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      return table_->viewport()->palette().color(QPalette::Base) ==
             palette.color(QPalette::Active, QPalette::Base);
    }));
    const QColor dimmed = RowInk(kRoof);
    EXPECT_EQ(RowInk(kLab), palette.color(QPalette::Active, QPalette::Text));
    EXPECT_NE(dimmed, palette.color(QPalette::Active, QPalette::Text));
    // Still readable on the row's background.
    EXPECT_GE(ContrastRatio(dimmed, palette.color(QPalette::Active, QPalette::Base)), 3.0);
  }
  QApplication::setPalette(light);

  // The tooltip of any cell of the row tells when it last answered.
  const QModelIndex hostCell = table_->model()->index(RowOf(kRoof), 2);
  const QPoint at = table_->visualRect(hostCell).center();
  QHelpEvent hover(QEvent::ToolTip, at, table_->viewport()->mapToGlobal(at));
  QApplication::sendEvent(table_->viewport(), &hover);
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(
      QToolTip::text(),
      QString::fromStdString("Last Seen: " + LastSeenText(Engine().NowSeconds(), roof->LastSeen)));
  QToolTip::hideText();

  // It answers again: normal, and nothing to forget.
  StartRoof();
  Detect();
  ASSERT_TRUE(WaitForStatus(" Total: 2   MicroRX: 1   RX-300: 1")) << Status().toStdString();
  EXPECT_FALSE(forget->isEnabled());
  EXPECT_FALSE(table_->model()->index(RowOf(kRoof), 0).data(Qt::ForegroundRole).isValid());

  // Silent once more, then forgotten through the first menu: Alt+D and a click on the item.
  SilenceRoof();
  ASSERT_TRUE(WaitForStatus(" Total: 2, 1 silent   MicroRX: 1   RX-300: 1"))
      << Status().toStdString();
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_));
  QTest::keyClick(form_, Qt::Key_D, Qt::AltModifier);
  auto* doMenu = form_->findChild<QMenu*>("doMenu");
  ASSERT_TRUE(QTest::qWaitFor([&] { return doMenu->isVisible(); }));
  QTest::mouseClick(doMenu, Qt::LeftButton, Qt::NoModifier,
                    doMenu->actionGeometry(forget).center());
  ASSERT_TRUE(WaitForStatus(" Total: 1   MicroRX: 1")) << Status().toStdString();
  EXPECT_EQ(ColumnCells(table_, 1), QStringList({kLab}));
  EXPECT_FALSE(forget->isEnabled());
  EXPECT_FALSE(Registry().Contains(kRoof));
}

}  // namespace
}  // namespace lanspotter::test
