// The windows under a real window manager (run through tests/support/with_openbox.sh): frames,
// the dialogs' places and their title bar buttons, as the window manager sees them.
#include <QAction>
#include <QMenuBar>
#include <QRectF>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gui/about_dialog.h"
#include "gui/app_windows.h"
#include "gui/device_table.h"
#include "gui/settings_dialog.h"
#include "gui/window_placement.h"
#include "gui_fixture.h"
#include "support/netns.h"
#include "support/process.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

// The frame rectangle as Qt's window has it from the window manager.
QRect Frame(const QWidget* window) {
  return window->windowHandle()->frameGeometry();
}

bool Framed(const QWidget* window) {
  return window->isVisible() && !window->windowHandle()->frameMargins().isNull();
}

// A property of the window as the X server holds it, as xprop prints it.
std::string Property(const QWidget* window, const char* name) {
  ChildProcess xprop({"xprop", "-id", std::to_string(window->winId()), name});
  EXPECT_EQ(xprop.Wait(10s), 0) << xprop.Stderr();
  return xprop.Stdout();
}

// The numbers of a property ("NAME(TYPE) = 0x3, 0x26, ...").
std::vector<unsigned long> Numbers(const std::string& property) {
  std::vector<unsigned long> numbers;
  std::istringstream in(property.substr(property.find('=') + 1));
  std::string item;
  while (std::getline(in, item, ',')) {
    numbers.push_back(std::stoul(item, nullptr, 0));
  }
  return numbers;
}

class Frames : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (QGuiApplication::platformName() != "xcb") {
      GTEST_SKIP() << "needs a window manager: run through with_openbox.sh";
    }
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "the window broadcasts: run inside a private network namespace";
    }
    ASSERT_TRUE(temp_.isValid());
    const std::string base = temp_.path().toStdString() + "/";
    windows_ =
        std::make_unique<AppWindows>(Engine(), WindowConfig{{base, base + "LanSpotter"}, {}});
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Framed(Window()); }, 10000));
    ASSERT_TRUE(Settled(Window()));
  }

  void TearDown() override {
    windows_.reset();
    GuiTest::TearDown();
  }

  // Opens a dialog from the menu and waits until the window manager has framed it and it
  // stands where the program puts it.
  void Open(const char* menuItem, QWidget* dialog) {
    Window()->findChild<QAction*>(menuItem)->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return Framed(dialog); }, 10000));
  }

  // Moves the main window's frame and waits until it stands there for good: the window
  // system may still report an older place for a moment.
  void MoveForm(const QPoint& corner) {
    Window()->move(corner);
    const auto there = [&] { return Frame(Window()).topLeft() == corner; };
    EXPECT_TRUE(QTest::qWaitFor(there, 5000) && Settled(Window()) && there())
        << "the frame stands at " << Frame(Window()).x() << "," << Frame(Window()).y();
  }

  // Waits until the window's frame has kept its place and size for a moment.
  static bool Settled(const QWidget* window) {
    for (int attempt = 0; attempt < 30; ++attempt) {
      const QRect before = Frame(window);
      QTest::qWait(300);
      if (Frame(window) == before) {
        return true;
      }
    }
    return false;
  }

  MainWindow* Window() const { return windows_->Main.get(); }

  QTemporaryDir temp_;
  std::unique_ptr<AppWindows> windows_;
  MessageCatcher messages_;
};

TEST_F(Frames, DialogsOpenCentredOnTheMainWindowWithoutMinimiseOrMaximise) {
  // Away from the middle of the screen, so that a window manager's own centring shows.
  MoveForm({240, 160});

  const std::string mainActions = Property(Window(), "_NET_WM_ALLOWED_ACTIONS");
  EXPECT_NE(mainActions.find("_NET_WM_ACTION_MAXIMIZE_HORZ"), std::string::npos)
      << "the main window can be maximised: " << mainActions;

  for (auto [item, dialog] :
       {std::pair<const char*, QWidget*>{"settingsAction", windows_->Settings},
        {"aboutAction", windows_->About}}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    Open(item, dialog);
    // Centres to the half pixel: an odd difference of the widths leaves half a pixel over.
    const auto offset = [&] {
      return QRectF(Frame(dialog)).center() - QRectF(Frame(Window())).center();
    };
    const auto centred = [&] {
      return std::abs(offset().x()) <= 1.0 && std::abs(offset().y()) <= 1.0;
    };
    (void)QTest::qWaitFor(centred, 5000);
    std::cout << dialog->objectName().toStdString()
              << " centre offset from the main window's: " << offset().x() << "," << offset().y()
              << "\n";
    EXPECT_TRUE(centred()) << offset().x() << "," << offset().y();

    // What the dialog asks of any window manager (Motif hints: flags, functions,
    // decorations): close, move and the system menu, neither minimise nor maximise.
    const std::vector<unsigned long> motif = Numbers(Property(dialog, "_MOTIF_WM_HINTS"));
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[0] & 0x3, 0x3u) << "functions and decorations given";
    EXPECT_EQ(motif[1] & 0x20, 0x20u) << "close";
    EXPECT_EQ(motif[1] & (0x08 | 0x10), 0u) << "minimise or maximise";
    EXPECT_EQ(motif[2] & 0x10, 0x10u) << "system menu";
    EXPECT_EQ(motif[2] & (0x20 | 0x40), 0u) << "minimise or maximise button";

    // What the window manager grants. Openbox offers to minimise every dialog whatever it
    // asks; it offers to maximise only what can be resized.
    const std::string actions = Property(dialog, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
    EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
    for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                "_NET_WM_ACTION_RESIZE"}) {
      EXPECT_EQ(actions.find(refused), std::string::npos) << refused << " in " << actions;
    }
    dialog->close();

    // Shown again after the main window moved: centred again.
    MoveForm({330, 230});
    Open(item, dialog);
    EXPECT_TRUE(QTest::qWaitFor(centred, 5000)) << offset().x() << "," << offset().y();
    dialog->close();
    MoveForm({240, 160});
  }
}

TEST_F(Frames, TheDesignedAreaBelowTheMenuBarSurvivesTheFrame) {
  // Without stored settings the window opens at its designed size, the frame around it.
  const int below = Window()->DesignedHeight();
  EXPECT_GE(below, DesignPixels(537));
  QTest::qWait(500);
  EXPECT_EQ(Window()->height() - Window()->menuBar()->height(), below);
}

// Under a window manager, auto width goes on fitting the framed window until the user gives it a
// width of their own through the window manager (as a drag on the frame does); from then on the
// window keeps that width.
TEST_F(Frames, AWidthGivenThroughTheWindowManagerIsKept) {
  const auto show = [this](const std::string& address, const std::string& host) {
    Registry().MergeReceiver(Device(address, "RX-300", host));
    Window()->Devices()->Refresh();
    return Settled(Window());
  };
  ASSERT_TRUE(show("10.0.0.1", "rx-roof"));
  const int before = Window()->width();
  ASSERT_TRUE(show("10.0.0.2", "rx-" + std::string(50, 'm') + ".example"));
  EXPECT_FALSE(Window()->Devices()->WindowSizedByUser());
  const int fitted = Window()->width();
  EXPECT_GT(fitted, before) << "auto width fits the framed window";

  const int chosen = fitted - 150;
  ChildProcess resize({"xdotool", "windowsize", std::to_string(Window()->winId()),
                       std::to_string(chosen), std::to_string(Window()->height())});
  ASSERT_EQ(resize.Wait(10s), 0) << resize.Stderr();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->width() == chosen; }, 5000))
      << "the window is " << Window()->width() << " wide";
  ASSERT_TRUE(show("10.0.0.3", "rx-" + std::string(80, 'w') + ".example"));
  EXPECT_TRUE(Window()->Devices()->WindowSizedByUser());
  EXPECT_EQ(Window()->width(), chosen);
}

}  // namespace
}  // namespace lanspotter::test
