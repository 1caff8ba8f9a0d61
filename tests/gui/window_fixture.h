#pragma once

#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "discovery/receiver.h"
#include "gui/app_windows.h"
#include "gui/device_table.h"
#include "gui_fixture.h"
#include "support/netns.h"

namespace lanspotter::test {

// The whole program's windows on a configuration folder of the test's own. The window sends
// PINGs when it starts, so these tests run only where nothing but loopback exists.
class WindowTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "the window broadcasts: run inside a private network namespace";
    }
    ASSERT_TRUE(temp_.isValid());
    dirs_.ConfigBaseDir = temp_.path().toStdString() + "/";
    dirs_.ConfigDir = dirs_.ConfigBaseDir + "LanSpotter";
  }
  void TearDown() override {
    windows_.reset();
    GuiTest::TearDown();
  }

  // Starts without a settings file and shows `devices` in the table, as if they had answered.
  void StartWithDevices(const std::vector<DeviceRecord>& devices) {
    Start();
    for (const DeviceRecord& device : devices) {
      Registry().MergeReceiver(device);
    }
    Window()->Devices()->Refresh();
  }

  // Starts with `settings` as the stored settings file (none when empty).
  void Start(const std::string& settings = {}) {
    if (!settings.empty()) {
      std::filesystem::create_directories(dirs_.ConfigDir);
      std::ofstream(dirs_.ConfigDir + "/lanspotter.ini", std::ios::binary) << settings;
    }
    windows_ = std::make_unique<AppWindows>(Engine(), WindowConfig{dirs_, {}});
    if (!historyFile_.empty()) {
      Window()->SetHistoryFile(historyFile_);
    }
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    Window()->DeviceTableView()->setFocus();
  }

  // A real key press in the window, which is made the active one first, as after a dialog.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    QTest::keyClick(Window()->DeviceTableView(), static_cast<Qt::Key>(key), modifiers);
  }

  lanspotter::MainWindow* Window() const { return windows_->Main.get(); }

  QTemporaryDir temp_;
  ConfigDirs dirs_;
  // The window's history file; none unless a test sets one.
  std::string historyFile_;
  std::unique_ptr<AppWindows> windows_;
};

}  // namespace lanspotter::test
