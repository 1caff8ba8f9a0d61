#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRectF>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "diag/build_settings.h"
#include "diag/program_version.h"
#include "discovery/protocol.h"
#include "gui/about_dialog.h"
#include "gui/app_windows.h"
#include "gui/clickable_label.h"
#include "gui/console_window.h"
#include "gui/settings_dialog.h"
#include "gui/status_note.h"
#include "gui/window_placement.h"
#include "gui_fixture.h"
#include "http/loopback_server.h"
#include "support/files.h"
#include "support/header_trickler.h"
#include "support/netns.h"
#include "support/scoped_env.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

// The whole window with its three dialogs. It sends PINGs when it starts, so these tests run
// only where nothing but loopback exists.
class MainWindow : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "the window broadcasts: run inside a private network namespace";
    }
    ASSERT_TRUE(temp_.isValid());
    dirs_.ConfigBaseDir = temp_.path().toStdString() + "/";
    dirs_.ConfigDir = dirs_.ConfigBaseDir + "LanSpotter";
    settingsPath_ = dirs_.ConfigDir + "/lanspotter.ini";
  }

  void TearDown() override {
    windows_.reset();
    GuiTest::TearDown();
  }

  void Start(StartOptions options = {}, std::uint16_t port = 0) {
    EngineOptions engine;
    engine.port = port;
    UseEngine(engine);
    windows_ = std::make_unique<AppWindows>(Engine(), WindowConfig{dirs_, options});
    Window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window()));
    Window()->DeviceTableView()->setFocus();
  }

  void StoreSettings(const std::string& content) {
    std::filesystem::create_directories(dirs_.ConfigDir);
    std::ofstream(settingsPath_, std::ios::binary) << content;
  }

  void AddDevicesAndSync(const std::vector<DeviceRecord>& devices) {
    for (const DeviceRecord& device : devices) {
      Registry().MergeReceiver(device);
    }
    Window()->Devices()->Refresh();
  }

  // Runs `check` on a fresh window in a light and in a dark palette, then puts the light one back.
  void OnLightAndDark(const std::function<void()>& check) {
    const QPalette light = QApplication::palette();
    for (const auto& [name, palette] :
         {std::pair{"light", light}, std::pair{"dark", DarkPalette()}}) {
      SCOPED_TRACE(name);
      QApplication::setPalette(palette);
      Start();
      check();
      windows_.reset();
    }
    QApplication::setPalette(light);
  }

  // A real key press, delivered to the focused table as the user's would be.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Window()->DeviceTableView(), static_cast<Qt::Key>(key), modifiers);
  }

  lanspotter::MainWindow* Window() const { return windows_->Main.get(); }
  QTimer* Timer(const char* name) const { return Window()->findChild<QTimer*>(name); }
  QWidget* Console() const { return windows_->Console; }
  QWidget* Badge() const { return Window()->findChild<QWidget*>("updateBadge"); }

  QTemporaryDir temp_;
  ConfigDirs dirs_;
  std::string settingsPath_;
  std::unique_ptr<AppWindows> windows_;
  UrlCatcher urls_;
  MessageCatcher messages_;
};

TEST_F(MainWindow, StartLogsTheFactsOpensTheEndpointAndDetects) {
  Start();
  const VersionInfo& version = ProgramVersionInfo();
  ASSERT_FALSE(version.VersionInitFailed);
  EXPECT_EQ(Window()->windowTitle(),
            "LanSpotter " + QString::fromStdString(version.ProgramVersion));
  EXPECT_EQ(LogEntries("version"), std::vector<std::string>{"i: " + version.ProgramVersion});
  EXPECT_EQ(LogEntries("platform"), std::vector<std::string>{"i: linux64"});
  EXPECT_EQ(LogEntries("config"), std::vector<std::string>{"i: " + dirs_.ConfigDir});
  EXPECT_EQ(LogEntries("date").size(), 1u);
  EXPECT_TRUE(messages_.Texts().isEmpty());

  EXPECT_EQ(Window()->DetectCount(), 1);
  EXPECT_FALSE(LogEntries("SubnetBroadIPs").empty()) << "the first detection rescans";
  EXPECT_TRUE(Timer("detectionTimer")->isActive());
  EXPECT_EQ(Timer("detectionTimer")->interval(), 10000);
  EXPECT_TRUE(Timer("startupTimer")->isActive());
  EXPECT_EQ(Timer("startupTimer")->interval(), 5000);
  EXPECT_TRUE(Timer("refreshTimer")->isActive());
  EXPECT_EQ(Timer("refreshTimer")->interval(), 1000);
  EXPECT_EQ(ColumnCount(Window()->DeviceTableView()), 5);
  EXPECT_TRUE(Badge()->isHidden());
}

TEST_F(MainWindow, TheTableTimerBringsNewDevicesIn) {
  Start();
  Registry().MergeReceiver(Device("10.77.0.21", "RX-300", "rx-roof"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return RowCount(Window()->DeviceTableView()) == 1; }, 5000))
      << "waited for RowCount(Window()->DeviceTableView()) == 1";
  EXPECT_EQ(Cell(Window()->DeviceTableView(), 0, 1), "10.77.0.21");
}

// Pixels of the picture within a small distance of `colour`.
int PixelsNear(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      count += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                   std::abs(pixel.blue() - colour.blue()) <=
               12;
    }
  }
  return count;
}

// The empty table says what it waits for, on the port in use, until the first device answers,
// and again once the last one has gone.
TEST_F(MainWindow, TheEmptyTableShowsAHintUntilADeviceAnswers) {
  Start();
  QAbstractItemView* table = Window()->DeviceTableView();
  QWidget* viewport = table->viewport();
  auto* hint = viewport->findChild<QLabel*>("emptyViewHint");
  ASSERT_NE(hint, nullptr);
  ASSERT_NE(Window()->UdpPort(), ReceiverPort) << "the test window runs on a port of its own";
  EXPECT_EQ(hint->text(),
            "Searching the network\u2026 No device has answered yet. LanSpotter "
            "listens on UDP port " +
                QString::number(Window()->UdpPort()) + "; check the firewall.");
  EXPECT_TRUE(hint->wordWrap());
  EXPECT_EQ(hint->alignment(), Qt::AlignCenter);
  // The placeholder colour may be translucent: as it looks on the table's background.
  const QColor base = viewport->palette().color(QPalette::Base);
  const QColor text = viewport->palette().color(QPalette::PlaceholderText);
  const double alpha = text.alphaF();
  const QColor placeholder =
      QColor::fromRgbF(static_cast<float>(text.redF() * alpha + base.redF() * (1 - alpha)),
                       static_cast<float>(text.greenF() * alpha + base.greenF() * (1 - alpha)),
                       static_cast<float>(text.blueF() * alpha + base.blueF() * (1 - alpha)));
  ASSERT_GT(ContrastRatio(placeholder, base), 1.5);

  const struct {
    const char* step;
    std::vector<DeviceRecord> add;
    bool remove;
    bool shown;
  } steps[] = {
      {"nothing has answered", {}, false, true},
      {"the first device", {Device("10.77.0.21", "RX-300", "rx-roof")}, false, false},
      {"the last device gone", {}, true, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    if (step.remove) {
      Registry().DeleteReceiver(0);
    }
    AddDevicesAndSync(step.add);
    EXPECT_EQ(hint->isVisible(), step.shown);
    // What the user sees in the middle of the table, below the few rows: the text in the
    // placeholder colour.
    const QRect middle(0, viewport->height() / 3, viewport->width(), viewport->height() / 3);
    const QImage seen = viewport->grab(middle).toImage();
    EXPECT_EQ(PixelsNear(seen, placeholder) > 0, step.shown);
    if (step.shown) {
      EXPECT_EQ(hint->geometry(), viewport->rect());
      EXPECT_LE(hint->sizeHint().width(), viewport->width());
    }
  }
}

TEST_F(MainWindow, CtrlAThenCtrlCCopiesEveryAddressNotTheViewsCell) {
  Start();
  AddDevicesAndSync({Device("10.0.0.1", "A"), Device("10.0.0.2", "B"), Device("10.0.0.3", "C")});
  QTreeView* table = Window()->DeviceTableView();
  table->setCurrentIndex(table->model()->index(1, 0));
  table->clearSelection();
  Press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(SelectedRowCount(table), 3);
  Press(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "10.0.0.1,10.0.0.2,10.0.0.3");
}

TEST_F(MainWindow, FunctionKeysOpenTheSelectedPages) {
  Start();
  AddDevicesAndSync({Device("10.0.0.1", "A", "one"), Device("10.0.0.2", "A", "n/a")});
  SelectRows(Window()->DeviceTableView(), {0, 1});
  Press(Qt::Key_F9);
  EXPECT_EQ(urls_.Opened(), QStringList({"http://10.0.0.1/", "http://10.0.0.2/"}));
  Press(Qt::Key_F10);
  EXPECT_EQ(urls_.Opened().mid(2), QStringList({"http://one/"}));
  EXPECT_EQ(
      messages_.Texts(),
      QStringList({"Invalid host name; use the IP address instead: the device has no host name."}));
}

// Ctrl+A, then F9 or F10: up to ten pages open at once, more only after a yes.
TEST_F(MainWindow, OpeningManyPagesAsksFirst) {
  Start();
  const struct {
    int devices;
    int key;
    bool answer;
    QStringList questions;
    int opened;
  } cases[] = {
      {10, Qt::Key_F9, false, {}, 10},
      {11, Qt::Key_F9, false, {"Open 11 web pages?"}, 0},
      {11, Qt::Key_F9, true, {"Open 11 web pages?"}, 11},
      {300, Qt::Key_F10, false, {"Open 300 web pages?"}, 0},
      {12, Qt::Key_F10, true, {"Open 12 web pages?"}, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.devices);
    Registry().Reset();
    std::vector<DeviceRecord> devices;
    for (int i = 0; i < c.devices; ++i) {
      devices.push_back(Device("10.0.1." + std::to_string(i + 1), "A", "rx-" + std::to_string(i)));
    }
    AddDevicesAndSync(devices);
    messages_.Answer(c.answer);
    const qsizetype questionsBefore = messages_.Questions().size();
    const qsizetype openedBefore = urls_.Opened().size();
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(c.key);
    EXPECT_EQ(messages_.Questions().mid(questionsBefore), c.questions);
    EXPECT_EQ(urls_.Opened().size() - openedBefore, c.opened);
  }
}

// Enter opens the current row as a double click on its cell would.
TEST_F(MainWindow, EnterOpensTheCurrentRow) {
  Start();
  AddDevicesAndSync({Device("10.0.0.1", "A", "one"), Device("10.0.0.2", "A", "two")});
  QTreeView* table = Window()->DeviceTableView();
  const struct {
    int row;
    int column;
    int key;
    QString opened;
  } cases[] = {{1, 1, Qt::Key_Return, "http://10.0.0.2/"},
               {0, 2, Qt::Key_Enter, "http://one/"},
               {1, 0, Qt::Key_Enter, "http://10.0.0.2/"}};
  for (const auto& c : cases) {
    table->setCurrentIndex(table->model()->index(c.row, c.column));
    const qsizetype before = urls_.Opened().size();
    Press(c.key);
    EXPECT_EQ(urls_.Opened().mid(before), QStringList({c.opened})) << c.row << "," << c.column;
  }
}

TEST_F(MainWindow, DoubleClickOpensByTheColumnThatWasPressed) {
  Start();
  AddDevicesAndSync({Device("10.0.0.1", "A", "one")});
  QTreeView* table = Window()->DeviceTableView();
  const QRect row = table->visualRect(table->model()->index(0, 0));
  const QHeaderView* header = table->header();
  const QPoint onHostname(header->sectionPosition(2) + 5, row.center().y());
  const QPoint onAddress(header->sectionPosition(1) + 5, row.center().y());

  // A double click as the system delivers it: press and release, then the double click.
  const auto doubleClick = [table](const QPoint& at) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  };
  doubleClick(onHostname);
  doubleClick(onAddress);
  EXPECT_EQ(urls_.Opened(), QStringList({"http://one/", "http://10.0.0.1/"}));
}

TEST_F(MainWindow, LogoAndHelpMenuOpenTheMakersPages) {
  Start();
  QTest::mouseClick(Window()->findChild<QWidget*>("wikiLogo"), Qt::LeftButton);
  Window()->findChild<QAction*>("changelogAction")->trigger();
  EXPECT_EQ(urls_.Opened(),
            QStringList({"https://" + QString::fromUtf8(kWikiHost.data(), kWikiHost.size()) + "/",
                         "https://" + QString::fromUtf8(kWebHost.data(), kWebHost.size()) +
                             "/lanspotter/"}));
  Window()->findChild<QAction*>("aboutAction")->trigger();
  EXPECT_TRUE(windows_->About->isVisible());
}

TEST_F(MainWindow, F5DetectsAndCountsLikeTheTimer) {
  Start();
  Press(Qt::Key_F5);
  Press(Qt::Key_F5);
  EXPECT_EQ(Window()->DetectCount(), 3);
  EXPECT_TRUE(Timer("detectionTimer")->isActive());
  const std::size_t rescans = LogEntries("SubnetBroadIPs").size();
  Press(Qt::Key_F6);
  EXPECT_GT(LogEntries("SubnetBroadIPs").size(), rescans);
}

// F5 and F6 say in the status line what they did, and the table's refresh leaves it there.
TEST_F(MainWindow, F5AndF6SayWhatTheyDidInTheStatusLine) {
  Start();
  const struct {
    int key;
    QString start;
  } cases[] = {{Qt::Key_F5, "Searching for devices (asked at "},
               {Qt::Key_F6, "Network interfaces rescanned: "},
               {Qt::Key_F5, "Searching for devices (asked at "}};
  for (const auto& c : cases) {
    Press(c.key);
    AddDevicesAndSync({Device("10.0.0.1", "A")});
    QLabel* note = Window()->StatusBar()->findChild<QLabel*>("StatusNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith(c.start)) << note->text().toStdString();
  }
}

TEST_F(MainWindow, F2UnlocksTheConsoleAfterTheLimitIsPassed) {
  Start();
  for (int press = 0; press <= DebugUnlockLimit; ++press) {
    Press(Qt::Key_F2);
    EXPECT_TRUE(Console()->isHidden()) << "press " << press + 1;
  }
  EXPECT_EQ(Window()->DebugUnlockCount(), DebugUnlockLimit + 1);
  Press(Qt::Key_F2);
  EXPECT_TRUE(Console()->isVisible());
  EXPECT_EQ(Window()->DebugUnlockCount(), DebugUnlockLimit + 1);
}

TEST_F(MainWindow, DebugModeOpensTheConsoleAtTheFirstF2) {
  Start({.EnableFr24 = false, .DebugMode = true});
  Press(Qt::Key_F2);
  EXPECT_TRUE(Console()->isVisible());
}

TEST_F(MainWindow, CtrlAltFSwitchesFeederDiscoveryAndLogsIt) {
  Start();
  QAction* item = Window()->findChild<QAction*>("feederAction");
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(Window()->findChild<QMenu*>("doMenu")->actions().contains(item))
      << "the switch is in the Do menu";
  EXPECT_TRUE(item->isCheckable());
  EXPECT_FALSE(item->isChecked());
  Press(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(Engine().FeedersEnabled());
  EXPECT_TRUE(item->isChecked());
  Press(Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(Engine().FeedersEnabled());
  EXPECT_FALSE(item->isChecked());
  EXPECT_EQ(LogEntries("toggle"), (std::vector<std::string>{"i: Fr24 on", "i: Fr24 off"}));
}

TEST_F(MainWindow, EnableFr24SwitchesFeederDiscoveryOnAtStart) {
  Start({.EnableFr24 = true, .DebugMode = false});
  EXPECT_TRUE(Engine().FeedersEnabled());
  EXPECT_TRUE(Window()->findChild<QAction*>("feederAction")->isChecked());
  EXPECT_EQ(LogEntries("toggle"), std::vector<std::string>{"i: Fr24 on"});
}

TEST_F(MainWindow, AltMMovesTheWindowTo50_50) {
  Start();
  Window()->move(300, 200);
  Press(Qt::Key_M, Qt::AltModifier);
  EXPECT_EQ(Window()->frameGeometry().topLeft(), QPoint(50, 50));
}

// The designed size is the least below the menu bar; on a screen with room, the first window
// shows about twenty rows.
TEST_F(MainWindow, TheFirstWindowShowsAboutTwentyRows) {
  StoreSettings("[gui]\nAutoWidth=0\n");
  Start();
  EXPECT_EQ(Window()->width(), DesignPixels(850));
  EXPECT_EQ(Window()->height() - Window()->menuBar()->height(), Window()->DesignedHeight());
  EXPECT_GE(Window()->DesignedHeight(), DesignPixels(537));
  EXPECT_EQ(Window()->menuBar()->geometry().bottom() + 1, Window()->centralWidget()->y());
  std::vector<DeviceRecord> devices;
  for (int i = 1; i <= 30; ++i) {
    devices.push_back(Device("10.0.0." + std::to_string(i), "RX-300"));
  }
  AddDevicesAndSync(devices);
  QTreeView* table = Window()->DeviceTableView();
  ASSERT_GT(table->sizeHintForRow(0), 0);
  EXPECT_GE(table->viewport()->height() / table->sizeHintForRow(0), 19);
}

// Without a window manager too: each dialog opens centred on the main window, every time it
// opens, at its fixed size, with only the caption, the system menu and the close button.
TEST_F(MainWindow, SettingsAndAboutOpenCentredOnTheMainWindow) {
  Start();
  const struct {
    const char* item;
    QWidget* dialog;
  } dialogs[] = {{"settingsAction", windows_->Settings}, {"aboutAction", windows_->About}};
  for (const auto& [item, dialog] : dialogs) {
    SCOPED_TRACE(item);
    for (const QPoint corner : {QPoint(120, 90), QPoint(200, 260)}) {
      Window()->move(corner);
      Window()->findChild<QAction*>(item)->trigger();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      const QPointF offset =
          QRectF(dialog->frameGeometry()).center() - QRectF(Window()->frameGeometry()).center();
      EXPECT_LE(std::abs(offset.x()), 1.0) << offset.x();
      EXPECT_LE(std::abs(offset.y()), 1.0) << offset.y();
      dialog->close();
    }
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "not resizable, so no maximise";
  }
}

// The menu bar and the status line read on a light and on a dark desktop (4.5:1 or more),
// measured on the window's pixels.
TEST_F(MainWindow, MenuAndStatusLineReadOnLightAndDarkPalettes) {
  OnLightAndDark([&] {
    AddDevicesAndSync({Device("10.0.0.1", "RX-300")});
    Press(Qt::Key_F6);
    QCoreApplication::processEvents();
    const struct {
      const char* part;
      QWidget* widget;
    } parts[] = {{"menu bar", Window()->menuBar()},
                 {"status line", Window()->StatusBar()->findChild<QLabel*>("StatusLine")},
                 {"status note", Window()->StatusBar()->findChild<QLabel*>("StatusNote")}};
    for (const auto& [part, widget] : parts) {
      const QImage image = widget->grab().toImage();
      EXPECT_GE(TextContrast(image, image.rect()), 4.5) << part;
    }
  });
}

// The logo reads on a light and on a dark desktop (3:1 for its blue lettering, which the dark
// theme draws light), and the update badge's words are no small print at 1x: white on its
// green at 4.5:1, and lettering of 11 pixels or more (the badge is drawn at its design size).
TEST_F(MainWindow, LogoAndBadgeReadOnLightAndDarkPalettes) {
  OnLightAndDark([&] {
    Window()->ApplyUpdateResult({.Ran = true,
                                 .DownloadURL = "https://dl.example.com/",
                                 .BadgeVisible = true,
                                 .Version = "9",
                                 .Failure = {}});
    QWidget* logo = Window()->findChild<QWidget*>("wikiLogo");
    const QImage logoImage = logo->grab().toImage();
    const double scale = static_cast<double>(logoImage.width()) / logo->width();
    // "LAN" in the logo's design pixels.
    const QRectF lan(DesignPixels(56), DesignPixels(19), DesignPixels(50), DesignPixels(17));
    EXPECT_GE(TextContrast(logoImage, QRectF(lan.topLeft() * scale, lan.size() * scale).toRect()),
              3.0);

    const QImage badge = static_cast<ClickableLabel*>(Badge())->Picture().toImage();
    EXPECT_EQ(Badge()->width(), DesignPixels(73));
    // The badge's own colour is its most frequent opaque one; its words are white.
    std::map<QRgb, int> colours;
    for (int y = 0; y < badge.height(); ++y) {
      for (int x = 0; x < badge.width(); ++x) {
        if (qAlpha(badge.pixel(x, y)) == 255) {
          ++colours[badge.pixel(x, y)];
        }
      }
    }
    ASSERT_FALSE(colours.empty());
    const QRgb ground =
        std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    EXPECT_GE(ContrastRatio(QColor(ground), Qt::white), 4.5);
  });

  QFile svg(":/update_badge.svg");
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader picture(&svg);
  int words = 0;
  while (!picture.atEnd()) {
    if (picture.readNext() == QXmlStreamReader::StartElement && picture.name() == u"text") {
      ++words;
      EXPECT_GE(picture.attributes().value("font-size").toDouble(), 11.0)
          << picture.readElementText().toStdString();
    }
  }
  EXPECT_EQ(words, 2) << "Update, available";
}

// Alt and a menu's letter opens that menu.
TEST_F(MainWindow, MenusOpenWithTheirMnemonics) {
  Start();
  const struct {
    Qt::Key key;
    const char* menu;
  } cases[] = {{Qt::Key_D, "doMenu"}, {Qt::Key_E, "editMenu"}, {Qt::Key_H, "helpMenu"}};
  for (const auto& c : cases) {
    Press(c.key, Qt::AltModifier);
    auto* menu = Window()->findChild<QMenu*>(c.menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000))
        << "waited for menu->isVisible()";
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    menu->hide();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 5000))
        << "waited for QApplication::activePopupWidget() == nullptr";
  }
}

// Settings: the keyboard starts on the first option; Apply and OK take the changes, Cancel and
// Esc drop them; only the dialog closes, never the program.
TEST_F(MainWindow, SettingsButtonsAndEscKeepOrDropTheChanges) {
  Start();
  auto* dialog = windows_->Settings;
  const struct {
    const char* how;
    bool applied;
    bool open;
  } cases[] = {{"applyButton", true, true},
               {"okButton", true, false},
               {"cancelButton", false, false},
               {"Esc", false, false}};
  QSignalSpy closed(Window(), &lanspotter::MainWindow::Closed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Window()->findChild<QAction*>("settingsAction")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 5000))
        << "waited for QApplication::activeWindow() == dialog";
    EXPECT_EQ(QApplication::focusWidget(), dialog->findChild<QCheckBox*>("rememberPlacementBox"));
    auto* up = dialog->findChild<QCheckBox*>("showUptimeBox");
    QTest::mouseClick(up, Qt::LeftButton, Qt::NoModifier, QPoint(5, up->height() / 2));
    ASSERT_TRUE(up->isChecked());
    if (std::string(c.how) == "Esc") {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(dialog->findChild<QPushButton*>(c.how), Qt::LeftButton);
    }
    EXPECT_EQ(Window()->CurrentSettings().showUptime, c.applied);
    EXPECT_EQ(dialog->isVisible(), c.open);
    EXPECT_EQ(ColumnCount(Window()->DeviceTableView()), c.applied ? 6 : 5);
    dialog->close();
    Window()->findChild<QAction*>("settingsAction")->trigger();
    EXPECT_EQ(up->isChecked(), c.applied) << "shown again";
    dialog->close();
    Settings without = Window()->CurrentSettings();
    without.showUptime = false;
    Window()->ApplySettings(without);
  }
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(closed.count(), 0);
}

TEST_F(MainWindow, EscClosesAboutNotTheProgram) {
  Start();
  QSignalSpy closed(Window(), &lanspotter::MainWindow::Closed);
  Window()->findChild<QAction*>("aboutAction")->trigger();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return QApplication::activeWindow() == windows_->About; }, 5000))
      << "waited for QApplication::activeWindow() == windows_->About";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(windows_->About->isVisible());
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(closed.count(), 0);
}

// What accessibility tools are told: the windows' kinds, and names for the unlabelled parts.
TEST_F(MainWindow, AccessibilityToolsLearnRolesAndNames) {
  Start();
  const struct {
    QObject* object;
    QAccessible::Role role;
    QString name;
  } cases[] = {
      {Window(), QAccessible::Window, {}},
      {windows_->Settings, QAccessible::Dialog, {}},
      {windows_->About, QAccessible::Dialog, {}},
      {windows_->Console, QAccessible::Window, {}},
      {Window()->DeviceTableView(), QAccessible::Tree, "Devices"},
      {windows_->Console->findChild<QWidget*>("eventList"), QAccessible::List, "Event log"},
      {Window()->findChild<QWidget*>("wikiLogo"), QAccessible::Link, "LanSpotter wiki"},
      {Badge(), QAccessible::Link, "Update available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object->objectName().toStdString());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.object);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), c.role);
    if (!c.name.isEmpty()) {
      EXPECT_EQ(face->text(QAccessible::Name), c.name);
    }
  }
}

// A screen reader's press on the logo or the badge opens its page as a click does.
TEST_F(MainWindow, AccessibilityToolsPressTheLogoAndTheBadge) {
  Start();
  Window()->ApplyUpdateResult({.Ran = true,
                               .DownloadURL = "https://dl.example.com/",
                               .BadgeVisible = true,
                               .Version = "9",
                               .Failure = {}});
  for (QWidget* widget : {Window()->findChild<QWidget*>("wikiLogo"), Badge()}) {
    QAccessibleActionInterface* actions =
        QAccessible::queryAccessibleInterface(widget)->actionInterface();
    ASSERT_NE(actions, nullptr) << widget->objectName().toStdString();
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
  }
  EXPECT_EQ(urls_.Opened(),
            QStringList({"https://" + QString::fromUtf8(kWikiHost.data(), kWikiHost.size()) + "/",
                         "https://dl.example.com/"}));
}

// Tab reaches the table's header, the logo and the badge; Space and Enter open the logo and the
// badge as a click does.
TEST_F(MainWindow, LogoAndBadgeWorkFromTheKeyboard) {
  Start();
  Window()->ApplyUpdateResult({.Ran = true,
                               .DownloadURL = "https://dl.example.com/",
                               .BadgeVisible = true,
                               .Version = "9",
                               .Failure = {}});
  ASSERT_TRUE(Badge()->isVisible());
  Window()->DeviceTableView()->setFocus();
  QWidget* logo = Window()->findChild<QWidget*>("wikiLogo");
  QTest::keyClick(Window()->DeviceTableView(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Window()->DeviceTableView()->header());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), logo);
  QTest::keyClick(logo, Qt::Key_Space);
  QTest::keyClick(logo, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Badge());
  QTest::keyClick(Badge(), Qt::Key_Return);
  EXPECT_EQ(urls_.Opened(),
            QStringList({"https://" + QString::fromUtf8(kWikiHost.data(), kWikiHost.size()) + "/",
                         "https://dl.example.com/"}));
}

TEST_F(MainWindow, EscClosesWithRowsSelectedAndWritesTheSettings) {
  Start();
  AddDevicesAndSync({Device("10.0.0.1", "A")});
  Window()->DeviceTableView()->selectAll();
  QSignalSpy closed(Window(), &lanspotter::MainWindow::Closed);
  Press(Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(Window()->isVisible());
  EXPECT_NE(ReadAll(settingsPath_).find("[gui]\npos=1\n"), std::string::npos);
}

TEST_F(MainWindow, StoredSettingsPlaceTheWindowAndComeBackAtClose) {
  StoreSettings(
      "[extra]\nkeep=me\n\n[gui]\npos=1\nleft=60\ntop=70\nheight=350\nwidth=500\nstate=0\n"
      "move=1\nAutoWidth=0\n\n[table]\nColUp=1\nColTemp=0\n");
  Start();
  EXPECT_EQ(Window()->frameGeometry(), QRect(60, 70, 500, 350));
  EXPECT_FALSE(Window()->CurrentSettings().autoWidth);
  EXPECT_EQ(ColumnCount(Window()->DeviceTableView()), 6);

  Window()->move(80, 90);
  Window()->close();
  const std::string written = ReadAll(settingsPath_);
  EXPECT_NE(written.find("[extra]\nkeep=me\n"), std::string::npos) << written;
  EXPECT_NE(written.find("left=80\ntop=90\nheight=350\nwidth=500\n"), std::string::npos) << written;
}

TEST_F(MainWindow, WindowStateIsRestoredAndStored) {
  StoreSettings("[gui]\nstate=2\n");
  Start();
  EXPECT_TRUE(Window()->isMaximized());
  Window()->showMinimized();
  Window()->close();
  EXPECT_NE(ReadAll(settingsPath_).find("state=1\n"), std::string::npos) << ReadAll(settingsPath_);
}

TEST_F(MainWindow, StoredPlacementOffTheDesktopIsPulledBack) {
  StoreSettings("[gui]\nleft=5000\ntop=-400\nheight=300\nwidth=400\nAutoWidth=0\n");
  Start();
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  EXPECT_EQ(Window()->frameGeometry().topLeft(),
            QPoint(desktop.right() + 1 - 400 - 20, desktop.top() + 10));
}

// The port is held by this test program: the one message names it, and nothing is started
// behind it (no detection, no update check); the program is told to end.
TEST_F(MainWindow, PortTakenGivesOneMessageNamingTheHolderAndNoSettingsWrite) {
  UdpEndpoint blocker(0);
  blocker.Activate([](const std::string&, std::string_view) {});
  const std::string stored = "[gui]\npos=1\nleft=1\n\n[table]\nColUp=1\n";
  StoreSettings(stored);

  EngineOptions engine;
  engine.port = blocker.Port();
  UseEngine(engine);
  windows_ = std::make_unique<AppWindows>(Engine(), WindowConfig{dirs_, {}});
  QSignalSpy failed(Window(), &lanspotter::MainWindow::StartFailed);
  Window()->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Window()));
  ASSERT_EQ(messages_.Texts().size(), 1);
  EXPECT_EQ(messages_.Kinds().front(), MessageKind::Error);
  std::string self;
  std::getline(std::ifstream("/proc/self/comm"), self);
  EXPECT_EQ(messages_.Texts().front(),
            QString("UDP port %1 is in use by %2 (process %3). LanSpotter needs this port for "
                    "the devices' replies: end that program, then start LanSpotter again.")
                .arg(blocker.Port())
                .arg(QString::fromStdString(self))
                .arg(QCoreApplication::applicationPid()));
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(LogEntries("mN_init").size(), 1u);
  EXPECT_FALSE(Timer("startupTimer")->isActive()) << "no update check";

  QTreeView* table = Window()->DeviceTableView();
  EXPECT_EQ(table->palette().color(QPalette::Base), QColor(255, 0, 0));
  EXPECT_EQ(table->toolTip(), "A critical error appeared. LanSpotter cannot work like this.");
  EXPECT_EQ(ColumnCount(table), 7) << "the layout's columns stay";
  EXPECT_FALSE(Window()->CurrentSettings().showUptime) << "the settings were not read";
  EXPECT_EQ(Window()->DetectCount(), 0);
  EXPECT_FALSE(Timer("detectionTimer")->isActive());
  EXPECT_FALSE(Timer("refreshTimer")->isActive());

  Window()->close();
  EXPECT_EQ(ReadAll(settingsPath_), stored) << "start values never replace stored ones";
}

// Where no holder can be named, the system's reason and the usual causes are told.
TEST(PortErrorText, WithoutAHolderTellsTheSystemsReason) {
  UdpEndpoint probe(0);
  probe.Activate([](const std::string&, std::string_view) {});
  const std::uint16_t held = probe.Port();
  probe.Stop();
  EXPECT_EQ(PortErrorText("Address already in use", held).toStdString(),
            UdpOpenErrorText("Address already in use"));
}

TEST_F(MainWindow, SettingsDialogAppliesAtOnceAndWritesOnlyAtClose) {
  Start();
  AddDevicesAndSync({Device("10.0.0.1", "A", "h", "v", "m", "7d", "40")});
  Window()->findChild<QAction*>("settingsAction")->trigger();
  QWidget* dialog = windows_->Settings;
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->findChild<QLabel*>("configPathLabel")->text(),
            QString::fromStdString(dirs_.ConfigDir));
  auto* up = dialog->findChild<QCheckBox*>("showUptimeBox");
  EXPECT_FALSE(up->isChecked());
  up->setChecked(true);
  QTest::mouseClick(dialog->findChild<QPushButton*>("applyButton"), Qt::LeftButton);

  EXPECT_TRUE(Window()->CurrentSettings().showUptime);
  QTreeView* table = Window()->DeviceTableView();
  ASSERT_EQ(ColumnCount(table), 6);
  EXPECT_EQ(Captions(table).at(5), "Uptime");
  ASSERT_EQ(RowCount(table), 1) << "refilled at once";
  EXPECT_EQ(Cell(table, 0, 5), "7d");
  EXPECT_FALSE(std::filesystem::exists(settingsPath_));

  // Unapplied changes are dropped when the dialog is shown again.
  up->setChecked(false);
  dialog->close();
  Window()->findChild<QAction*>("settingsAction")->trigger();
  EXPECT_TRUE(up->isChecked());

  Window()->close();
  EXPECT_NE(ReadAll(settingsPath_).find("ColUp=1"), std::string::npos);
}

TEST_F(MainWindow, SettingsDialogCopiesAndOpensTheDirectory) {
  Start();
  QWidget* dialog = windows_->Settings;
  Window()->findChild<QAction*>("settingsAction")->trigger();
  QTest::mouseClick(dialog->findChild<QPushButton*>("copyButton"), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(dirs_.ConfigDir));

  QTest::mouseClick(dialog->findChild<QPushButton*>("openButton"), Qt::LeftButton);
  EXPECT_EQ(messages_.Texts(),
            QStringList({"The folder does not exist yet. It will be created when LanSpotter "
                         "is closed the first time."}));
  EXPECT_EQ(messages_.Kinds(), std::vector<MessageKind>({MessageKind::Refusal}));
  std::filesystem::create_directories(dirs_.ConfigDir);
  QTest::mouseClick(dialog->findChild<QPushButton*>("openButton"), Qt::LeftButton);
  EXPECT_EQ(urls_.Opened(),
            QStringList({QUrl::fromLocalFile(QString::fromStdString(dirs_.ConfigDir)).toString()}));
}

// An update service on loopback, and the check pointed at it while it lives.
struct PointedUpdateService {
  std::unique_ptr<LoopbackServer> server;
  ScopedEnv address;
};

// An update service on loopback answering with `version` and `download` for this platform.
PointedUpdateService UpdateService(const std::string& version, const std::string& download) {
  const std::string body = "{\"" + std::string(PlatformName) + "\": {\"version\": \"" + version +
                           "\", \"download\": \"" + download + "\"}}";
  auto server = std::make_unique<LoopbackServer>(
      "127.0.0.1", [body](httplib::Server& s, const LoopbackServer&) {
        s.Get("/lanspotter/lanspotter-maintain.php",
              [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "application/json");
              });
      });
  const std::string url = server->Url("/lanspotter/lanspotter-maintain.php");
  return {std::move(server), ScopedEnv("LANSPOTTER_UPDATE_URL", url)};
}

TEST_F(MainWindow, F7ShowsTheBadgeWhichOpensOnlyWebAddresses) {
  Start();
  const std::string current = ProgramVersionInfo().ProgramVersion;
  const struct {
    std::string version;
    std::string download;
    bool badge;
    QStringList opened;
  } cases[] = {
      {"99.0", "https://downloads.example.com/new", true, {"https://downloads.example.com/new"}},
      {"99.0", "javascript:alert(1)", true, {}},
      {"99.0", "file:///etc/passwd", true, {}},
      {current, "https://downloads.example.com/same", false, {}},
  };
  for (const auto& c : cases) {
    const auto server = UpdateService(c.version, c.download);
    const std::size_t checks = LogEntries("Update").size();
    Press(Qt::Key_F7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogEntries("Update").size() == checks + 1; }, 5000))
        << "waited for LogEntries('Update').size() == checks + 1";
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window()->DownloadURL() == c.download; }, 5000))
        << "waited for Window()->DownloadURL() == c.download";
    EXPECT_EQ(Badge()->isVisible(), c.badge) << c.download;
    if (c.badge) {
      const qsizetype before = urls_.Opened().size();
      QTest::mouseClick(Badge(), Qt::LeftButton);
      EXPECT_EQ(urls_.Opened().mid(before), c.opened) << c.download;
    }
  }
}

// A check that cannot tell says so in the log and the status bar; an older version is no update.
TEST_F(MainWindow, F7TellsAFailedCheckFromNoNewVersion) {
  Start();
  const std::string current = ProgramVersionInfo().ProgramVersion;
  const struct {
    std::string version;
    std::string status;
    std::string entry;  // the last "Update" entry
    bool badge;
  } cases[] = {
      {"", "Update check failed: the answer names no version",
       "e: update check failed: the answer names no version", false},
      {"99.0", "New version available: 99.0", "w: A new version of this tool is avaliable: 99.0",
       true},
      {"true", "Update check failed: the announced version is no version number: true",
       "e: update check failed: the announced version is no version number: true", false},
      {"0.9", "No new version found", "i: Update: No new version found", false},
      {current, "No new version found", "i: Update: No new version found", false},
  };
  for (const auto& c : cases) {
    const auto server = UpdateService(c.version, "https://downloads.example.com/x");
    const std::size_t checks = LogEntries("FetchJS").size();
    Press(Qt::Key_F7);
    // The result is logged and shown in one go on this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LogEntries("FetchJS").size() == checks + 2; }, 5000))
        << "waited for LogEntries('FetchJS').size() == checks + 2";
    ASSERT_FALSE(LogEntries("Update").empty());
    EXPECT_EQ(LogEntries("Update").back(), c.entry) << c.version;
    EXPECT_EQ(StatusNote(Window()->StatusBar()).toStdString(), c.status) << c.version;
    EXPECT_EQ(Badge()->isVisible(), c.badge) << c.version;
  }
}

TEST_F(MainWindow, TheStartTimerChecksOnceAndReadsTheInterfacesFile) {
  const auto server = UpdateService(ProgramVersionInfo().ProgramVersion, "https://x.example/");
  std::filesystem::create_directories(dirs_.ConfigDir);
  std::ofstream(dirs_.ConfigDir + "/interfaces") << "10.9.8.7=10.9.8.255\n";
  Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !LogEntries("ReadInterfacesFile").empty(); }, 20000))
      << "waited for !LogEntries('ReadInterfacesFile').empty()";
  EXPECT_EQ(LogEntries("ReadInterfacesFile"),
            std::vector<std::string>{"b: 10.9.8.7 -> 10.9.8.255"});
  EXPECT_FALSE(Timer("startupTimer")->isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return LogEntries("Update").size() == 1u; }, 5000))
      << "waited for LogEntries('Update').size() == 1u";
  EXPECT_EQ(Window()->DownloadURL(), "https://x.example/");
  EXPECT_GE(Targets().IndexOfName("10.9.8.7"), 0);
}

// Whether this process can bind the UDP port, that is, whether nobody holds it.
bool UdpPortFree(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
  close(fd);
  return bound;
}

// An update service that accepts and then sends a header byte every 200 ms: each byte
// restarts the client's read time-out, so only the check's deadline ends it.
class StalledUpdate : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    if (IsSkipped()) {
      return;
    }
    trickler_ = std::make_unique<HeaderTrickler>("127.0.0.1", 200ms);
    ASSERT_GT(trickler_->Port(), 0);
    updateAddress_.emplace("LANSPOTTER_UPDATE_URL",
                           "http://127.0.0.1:" + std::to_string(trickler_->Port()) +
                               "/lanspotter/lanspotter-maintain.php");
  }

  void TearDown() override {
    windows_.reset();
    trickler_.reset();
    updateAddress_.reset();
    MainWindow::TearDown();
  }

  std::unique_ptr<HeaderTrickler> trickler_;
  std::optional<ScopedEnv> updateAddress_;
};

TEST_F(StalledUpdate, TheInterfacesFileIsReadOnTimeWhileTheCheckWaits) {
  std::filesystem::create_directories(dirs_.ConfigDir);
  std::ofstream(dirs_.ConfigDir + "/interfaces") << "10.9.8.7=10.9.8.255\n";
  Start();
  // Five seconds after the start, with a loose bound: the fault waited for the whole check.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !LogEntries("ReadInterfacesFile").empty(); }, 9000))
      << "waited for !LogEntries('ReadInterfacesFile').empty()";
  // The check connects from its own thread, so it may reach the service a moment after the
  // file was read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return trickler_->Connections() == 1; }, 5000))
      << "waited for trickler_->Connections() == 1";
  EXPECT_TRUE(LogEntries("Update").empty()) << "the check is still waiting";
  EXPECT_FALSE(Timer("startupTimer")->isActive());
  EXPECT_GE(Targets().IndexOfName("10.9.8.7"), 0);
}

TEST_F(StalledUpdate, EscFreesThePortAtOnceAndTheWindowGoesWithoutWaiting) {
  Start();
  const std::uint16_t port = Window()->UdpPort();
  ASSERT_FALSE(UdpPortFree(port));
  ASSERT_TRUE(QTest::qWaitFor([&] { return trickler_->Connections() == 1; }, 9000))
      << "waited for trickler_->Connections() == 1";

  QSignalSpy closed(Window(), &lanspotter::MainWindow::Closed);
  Press(Qt::Key_Escape);
  ASSERT_EQ(closed.count(), 1);
  EXPECT_TRUE(UdpPortFree(port)) << "the endpoint still holds its port after the close";
  EXPECT_TRUE(std::filesystem::exists(settingsPath_));

  const auto closing = std::chrono::steady_clock::now();
  windows_.reset();
  // Loose: the fault waited for the check, as long as the service trickled.
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 3s) << "the window waited for the check";

  // The service gives up now; the check's late answer must not reach the window that went.
  trickler_.reset();
  QTest::qWait(500);
  EXPECT_TRUE(LogEntries("Update").empty());
  EXPECT_TRUE(LogEntries("FetchJS").empty());
}

}  // namespace
}  // namespace lanspotter::test
