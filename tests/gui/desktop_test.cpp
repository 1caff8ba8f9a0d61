#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "discovery/receiver.h"
#include "gui/app_windows.h"
#include "gui/column_fit.h"
#include "gui/device_table.h"
#include "gui/device_view.h"
#include "gui/window_placement.h"
#include "gui_fixture.h"
#include "support/devices.h"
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

  // Starts the window with these stored "gui" keys and returns its frame.
  QRect StartWith(const std::string& keys) {
    QTemporaryDir temp;
    const ConfigDirs dirs{temp.path().toStdString() + "/",
                          temp.path().toStdString() + "/LanSpotter"};
    std::filesystem::create_directories(dirs.ConfigDir);
    std::ofstream(dirs.ConfigDir + "/lanspotter.ini") << "[gui]\nAutoWidth=0\n" << keys;
    UseEngine(AnyPort());
    AppWindows windows(Engine(), WindowConfig{dirs, {}});
    windows.Main->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(windows.Main.get()));
    return windows.Main->frameGeometry();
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
    EXPECT_EQ(StartWith(c.keys).topLeft(), c.expected) << c.keys;
  }
}

TEST_F(WindowOnTwoScreens, AStoredSizeStartsInsideTheScreenUnderIt) {
  const struct {
    std::string keys;
    QRect expected;
  } cases[] = {
      // Wider than the primary screen: its width, from its left edge.
      {"left=100\ntop=100\nwidth=2000\nheight=300\n", {0, 100, 1280, 300}},
      // Across both screens, mostly on the left one: onto the left one.
      {"left=-900\ntop=300\nwidth=1500\nheight=300\n", {-1024, 300, 1024, 300}},
      // Taller than the left screen.
      {"left=-900\ntop=300\nwidth=400\nheight=900\n", {-900, 200, 400, 768}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartWith(c.keys), c.expected) << c.keys;
  }
}

// Auto width on each screen: whatever the host name and the optional columns, the window's
// frame stays inside the screen's available geometry; a cell wider than a third of the screen is
// elided with its whole text as tooltip, and columns wider than the view are reachable by
// scrolling.
using AutoWidthOnTwoScreens = GuiTest;

TEST_F(AutoWidthOnTwoScreens, KeepsTheWindowOnItsScreen) {
  struct Case {
    int screen;
    int hostLength;
    bool optional;
  };
  const Case cases[] = {
      {0, 195, false}, {0, 195, true}, {0, 12, true},  {1, 195, false},
      {1, 195, true},  {1, 60, true},  {1, 12, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "screen " << c.screen << ", host name of " << c.hostLength
                                    << (c.optional ? ", optional columns" : ""));
    StartAfresh();
    const QScreen* screen = QGuiApplication::screens().at(c.screen);
    const QRect area = screen->availableGeometry();
    TableHost host(Registry(), WithColumns(c.optional, c.optional));
    host.window.move(area.topLeft() + QPoint(area.width() / 2, 40));
    host.Show();
    ASSERT_EQ(host.window.screen(), screen);
    const std::string name = "rx-" + std::string(static_cast<std::size_t>(c.hostLength) - 3, 'k');
    Registry().MergeReceiver(Device("10.0.0.7", "RX-300", name, "3.1", "aa:bb", "5d", "41.5"));
    host.devices->BuildColumns();
    QScrollBar* bar = host.table->horizontalScrollBar();
    QHeaderView* header = host.table->header();
    // The view lays out its scroll bar after the resize.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const int overflow = header->length() - host.table->viewport()->width();
      return overflow > 0 ? bar->isVisible() && bar->maximum() == overflow : !bar->isVisible();
    }));
    EXPECT_TRUE(area.contains(host.window.frameGeometry()))
        << "frame " << host.window.frameGeometry().x() << "," << host.window.frameGeometry().y()
        << " " << host.window.frameGeometry().width() << " wide";
    constexpr int kHostColumn = 2;
    const QModelIndex cell = host.table->model()->index(0, kHostColumn);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QString::fromStdString(name));
    // One long name takes at most a third of the screen; the other columns stay in sight.
    const int third = area.width() / 3;
    const int nameWidth =
        QFontMetrics(host.table->font()).horizontalAdvance(QString::fromStdString(name));
    EXPECT_EQ(header->sectionSize(kHostColumn) == third, nameWidth + kTextPadding > third)
        << header->sectionSize(kHostColumn);
    EXPECT_LE(header->sectionSize(kHostColumn), third);
    const bool elided = nameWidth > header->sectionSize(kHostColumn);
    EXPECT_EQ(elided, c.hostLength == 195);
    EXPECT_EQ(host.table->textElideMode(), Qt::ElideRight);
    // The scroll bar reaches the last column's end.
    bar->setValue(bar->maximum());
    EXPECT_EQ(header->sectionViewportPosition(header->count() - 1) +
                  header->sectionSize(header->count() - 1),
              host.table->viewport()->width());
  }
}

}  // namespace
}  // namespace lanspotter::test
