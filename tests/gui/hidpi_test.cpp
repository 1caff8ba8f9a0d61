// The window at twice the pixels per logical pixel: this program sets QT_SCALE_FACTOR=2.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "gui/app_windows.h"
#include "gui/clickable_label.h"
#include "gui/window_placement.h"
#include "gui_fixture.h"
#include "support/netns.h"

namespace lanspotter::test {
namespace {

using Doubled = GuiTest;

// The logo and the badge are drawn for the screen, not scaled up from a smaller picture.
TEST_F(Doubled, PicturesHaveTwiceThePixels) {
  if (!IsIsolatedNetwork()) {
    GTEST_SKIP() << "the window broadcasts: run inside a private network namespace";
  }
  ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
  QTemporaryDir temp;
  AppWindows windows(Engine(), WindowConfig{{temp.path().toStdString() + "/",
                                             temp.path().toStdString() + "/LanSpotter"},
                                            {}});
  windows.Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.Main.get()));
  const struct {
    const char* name;
    QSize size;
  } cases[] = {{"wikiLogo", {DesignPixels(140), DesignPixels(73)}},
               {"updateBadge", {DesignPixels(73), DesignPixels(73)}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* label = windows.Main->findChild<ClickableLabel*>(c.name);
    ASSERT_NE(label, nullptr);
    const QPixmap picture = label->Picture();
    EXPECT_EQ(picture.devicePixelRatio(), 2.0);
    EXPECT_EQ(picture.size(), c.size * 2);
    EXPECT_EQ(label->sizeHint(), c.size.grownBy(label->contentsMargins()));
    // Something is drawn: not a blank picture of the right size.
    const QImage image = picture.toImage();
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        opaque += qAlpha(image.pixel(x, y)) == 255;
      }
    }
    EXPECT_GT(opaque, image.width() * image.height() / 20);
  }
}

}  // namespace
}  // namespace lanspotter::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) {
    return RUN_ALL_TESTS();
  }
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
