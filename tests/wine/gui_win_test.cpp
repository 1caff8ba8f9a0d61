// The window's Windows-only code under Wine, on the windows platform plug-in: the pictures from
// the PNGs the build made, the notices through the tray icon's balloon, the start without any
// DISPLAY variable and the Windows style.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <QStyle>
#include <QSystemTrayIcon>

#include "gui/desktop_notifier.h"
#include "gui/picture.h"
#include "gui/start_options.h"

namespace lanspotter {
namespace {

int OpaquePixels(const QImage& image) {
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      opaque += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
  }
  return opaque;
}

TEST(WindowOnWindows, PicturesAreDrawnFromThePngsOfTheSvgs) {
  const struct {
    QString path;
    QSize pixels;
  } cases[] = {
      {":/logo.svg", {140, 73}},
      {":/logo.svg", {350, 183}},  // 250 %
      {":/update_badge.svg", {73, 73}},
      {":/update_badge.svg", {146, 146}},
  };
  for (const auto& c : cases) {
    const QImage image = DrawPicture(c.path, c.pixels);
    EXPECT_EQ(image.size(), c.pixels) << c.path.toStdString();
    // Drawn, and not a filled rectangle: the pictures have transparent corners.
    const int opaque = OpaquePixels(image);
    EXPECT_GT(opaque, c.pixels.width() * c.pixels.height() / 10) << c.path.toStdString();
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << c.path.toStdString();
  }
  // A name without a picture gives a transparent image of the size asked for.
  const QImage none = DrawPicture(":/none.svg", {20, 10});
  EXPECT_EQ(none.size(), QSize(20, 10));
  EXPECT_EQ(OpaquePixels(none), 0);
}

TEST(WindowOnWindows, NoticesGoToTheTrayIconsBalloon) {
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
  DesktopNotifier notifier;
  QStringList sent;
  QObject::connect(&notifier, &DesktopNotifier::Sent,
                   [&sent](const QString& text) { sent << text; });
  DeviceRecord device;
  device.IPAddress = "10.77.0.1";
  device.DeviceType = "RX-300";
  device.Hostname = "rx-a";
  notifier.NotifyDeviceChanges({device}, {});
  EXPECT_EQ(sent, QStringList({"RX-300 rx-a (10.77.0.1) appeared"}));
  const QSystemTrayIcon* tray = notifier.findChild<QSystemTrayIcon*>();
  ASSERT_NE(tray, nullptr);
  EXPECT_TRUE(tray->isVisible());
  EXPECT_FALSE(tray->icon().pixmap(16).isNull());
}

TEST(WindowOnWindows, StartsWithoutAnyDisplayVariable) {
  EXPECT_EQ(MissingDisplayMessage({}, [](const char*) -> const char* { return nullptr; }), "");
}

TEST(WindowOnWindows, UsesTheWindowsStyle) {
  EXPECT_EQ(QApplication::style()->name(), "windowsvista");
}

}  // namespace
}  // namespace lanspotter

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setWindowIcon(QIcon(":/lanspotter.png"));
  return RUN_ALL_TESTS();
}
