// The whole window on a LAN of network namespaces: its GUI thread moves into the "pc" host,
// which is wired to a host of simulated receivers; the test's own namespace stays loopback only.
#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>

#include "gui/app_windows.h"
#include "gui_fixture.h"
#include "support/netns.h"
#include "support/process.h"
#include "support/test_lan.h"
#include "support/thread_netns.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

class WindowLan : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    lan_ = std::make_unique<TestLan>("pc");
    lan_->AddDeviceHost("dev", "eth0", "10.77.5", {3, 10});
    lan_->RouteOut();
  }

  void TearDown() override {
    devices_.reset();
    lan_.reset();
    GuiTest::TearDown();
  }

  std::unique_ptr<TestLan> lan_;
  std::unique_ptr<ChildProcess> devices_;
};

TEST_F(WindowLan, RowsAppearAndCtrlACtrlCCopiesEveryAddress) {
  devices_ = lan_->StartDevices("dev", "60",
                                {"10.77.5.2", "RX-300,rx-roof,x,3.1,AA:BB:CC:00:00:02", "10.77.5.3",
                                 "MicroRX,rx-lab,x,1.4,AA:BB:CC:00:00:03,5d,41.5", "10.77.5.10",
                                 "RX-300,rx-garage,x,3.0,AA:BB:CC:00:00:10"});
  ASSERT_FALSE(HasFailure()) << "the devices are not ready";

  ThreadInNamespace pc(lan_->Lab().Namespace("pc"));
  ASSERT_TRUE(pc.Entered());
  QTemporaryDir config;
  const ConfigDirs dirs{config.path().toStdString() + "/",
                        config.path().toStdString() + "/LanSpotter"};
  // Made in the namespace, on the program's port.
  UseEngine({});
  AppWindows windows(Engine(), WindowConfig{dirs, {}});
  MainWindow* form = windows.Main.get();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  QTreeView* table = form->DeviceTableView();

  ASSERT_TRUE(QTest::qWaitFor([&] { return RowCount(table) == 3; }, 15000))
      << "waited for RowCount(table) == 3";
  QStringList addresses = ColumnCells(table, 1);
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(addresses, QStringList({"10.77.5.10", "10.77.5.2", "10.77.5.3"}));
  EXPECT_EQ(StatusLineLabel(form->StatusBar())->text(), " Total: 3   MicroRX: 1   RX-300: 2");

  table->setFocus();
  QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  QStringList copied = QGuiApplication::clipboard()->text().split(u',');
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, addresses);
}

}  // namespace
}  // namespace lanspotter::test
