// The window on a Wayland desktop (run through tests/support/with_weston.sh): the compositor
// places windows, so the program keeps and restores only their size and state.
#include <QApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gui/app_windows.h"
#include "gui/status_note.h"
#include "gui/window_placement.h"
#include "gui_fixture.h"
#include "support/netns.h"

namespace lanspotter::test {
namespace {

class OnWayland : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (!QGuiApplication::platformName().startsWith("wayland")) {
      GTEST_SKIP() << "no Wayland compositor to run on (weston did not start), Qt runs on "
                   << QGuiApplication::platformName().toStdString();
    }
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "the window broadcasts: run inside a private network namespace";
    }
    ASSERT_TRUE(temp_.isValid());
    dirs_ = {temp_.path().toStdString() + "/", temp_.path().toStdString() + "/LanSpotter"};
    std::filesystem::create_directories(dirs_.ConfigDir);
  }

  std::string SettingsText() const {
    std::ifstream in(SettingsFilePath(dirs_));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  QTemporaryDir temp_;
  ConfigDirs dirs_;
};

TEST_F(OnWayland, OnlySizeAndStateAreKeptAndAltMLeavesTheWindowAlone) {
  EXPECT_FALSE(CanPlaceWindows());
  std::ofstream(SettingsFilePath(dirs_))
      << "[gui]\nAutoWidth=0\nleft=40\ntop=60\nwidth=700\nheight=420\nstate=0\n";
  {
    AppWindows windows(Engine(), WindowConfig{dirs_, {}});
    MainWindow& main = *windows.Main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // A headless weston has no seat, so no keyboard focus comes to the window: the test gives
    // it, so that its shortcuts take key presses.
    QApplication::setActiveWindow(&main);
    // The stored outer size, also once the decoration's size is known.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const WindowPlacement now = CurrentPlacement(&main);
      return now.Width == 700 && now.Height == 420;
    })) << CurrentPlacement(&main).Width
        << "x" << CurrentPlacement(&main).Height;

    const QRect before = main.geometry();
    QTest::keyClick(&main, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(main.geometry(), before);
    EXPECT_EQ(StatusNote(main.StatusBar()),
              "The desktop places this window; it cannot be moved from here");
    main.close();
  }
  const std::string stored = SettingsText();
  for (const char* key : {"left=40\n", "top=60\n", "width=700\n", "height=420\n", "state=0\n"}) {
    EXPECT_NE(stored.find(key), std::string::npos) << key << " in\n" << stored;
  }
}

TEST_F(OnWayland, AMaximisedWindowComesBackMaximisedWithItsStoredPositionUntouched) {
  std::ofstream(SettingsFilePath(dirs_))
      << "[gui]\nAutoWidth=0\nleft=-3000\ntop=5000\nwidth=700\nheight=420\nstate=2\nmove=0\n";
  {
    AppWindows windows(Engine(), WindowConfig{dirs_, {}});
    windows.Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.Main.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.Main->isMaximized(); }));
    windows.Main->close();
  }
  const std::string stored = SettingsText();
  for (const char* key : {"left=-3000\n", "top=5000\n", "state=2\n"}) {
    EXPECT_NE(stored.find(key), std::string::npos) << key << " in\n" << stored;
  }
}

}  // namespace
}  // namespace lanspotter::test
