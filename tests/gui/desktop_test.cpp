#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "gui/app_windows.h"
#include "gui/window_placement.h"
#include "gui_fixture.h"
#include "support/netns.h"

// Runs with two offscreen screens (two_screens.json): the primary 1280x1024 at 0,0 and one of
// 1024x768 left of it at -1024,200, both without window frames so that frame and client
// positions agree. The virtual desktop spans -1024,0 to 1280,1024.
namespace lanspotter::test {
namespace {

TEST(VirtualDesktopOfTwoScreens, SpansBoth) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  const DesktopRect desktop = VirtualDesktop();
  EXPECT_EQ(desktop.Left, -1024);
  EXPECT_EQ(desktop.Top, 0);
  EXPECT_EQ(desktop.Width, 2304);
  EXPECT_EQ(desktop.Height, 1024);
}

class WindowOnTwoScreens : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "the window broadcasts: run inside a private network namespace";
    }
  }

  // Starts the window with these stored "gui" keys and returns where it ends up.
  QPoint StartWith(const std::string& keys) {
    QTemporaryDir temp;
    const ConfigDirs dirs{temp.path().toStdString() + "/",
                          temp.path().toStdString() + "/LanSpotter"};
    std::filesystem::create_directories(dirs.ConfigDir);
    std::ofstream(dirs.ConfigDir + "/lanspotter.ini") << "[gui]\nAutoWidth=0\n" << keys;
    AppWindows windows(WindowConfig{dirs, 0, {}});
    windows.Main->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(windows.Main.get()));
    return windows.Main->frameGeometry().topLeft();
  }
};

TEST_F(WindowOnTwoScreens, StoredPlacesAreKeptOnTheVirtualDesktop) {
  const struct {
    std::string keys;
    QPoint expected;
  } cases[] = {
      // On the left screen: negative positions are kept.
      {"left=-900\ntop=300\nwidth=400\nheight=300\n", {-900, 300}},
      // Beyond the left end: desktop left + 10.
      {"left=-1500\ntop=300\nwidth=400\nheight=300\n", {-1014, 300}},
      // Beyond the right end: 20 pixels inside it.
      {"left=1200\ntop=300\nwidth=400\nheight=300\n", {860, 300}},
      // Below the bottom: bottom - height - 100.
      {"left=100\ntop=900\nwidth=400\nheight=300\n", {100, 624}},
      // Nothing is moved when "move" is off.
      {"left=-1500\ntop=900\nwidth=400\nheight=300\nmove=0\n", {-1500, 900}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartWith(c.keys), c.expected) << c.keys;
  }
}

}  // namespace
}  // namespace lanspotter::test
