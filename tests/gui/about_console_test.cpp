#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <cmath>
#include <ctime>
#include <thread>

#include "diag/build_settings.h"
#include "diag/program_version.h"
#include "gui/about_dialog.h"
#include "gui/console_window.h"
#include "gui/log_row_delegate.h"
#include "gui_fixture.h"

namespace lanspotter::test {
namespace {

using AboutDialog = GuiTest;

TEST_F(AboutDialog, PlaceholdersAreFilledOnceAndTheContactIsCopied) {
  lanspotter::AboutDialog about(nullptr);
  const QString text = about.findChild<QLabel*>("aboutText")->text();
  const std::time_t now = std::time(nullptr);
  const int year = std::localtime(&now)->tm_year + 1900;
  EXPECT_TRUE(text.startsWith(
      "LanSpotter " + QString::fromStdString(ProgramVersionInfo().ProgramVersion) + "\n\n"));
  EXPECT_TRUE(text.contains(QString::number(year)));
  EXPECT_FALSE(text.contains("{"));
  EXPECT_EQ(text.count("\n\n"), 2) << "three paragraphs";

  auto* contact = about.findChild<QLabel*>("contactLabel");
  const QString mail = QString::fromUtf8(kContactMail.data(), kContactMail.size());
  EXPECT_EQ(contact->text(), "Contact: " + mail);
  QGuiApplication::clipboard()->setText("before");
  QTest::mouseClick(contact, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), mail);
  EXPECT_EQ(contact->text(), "Contact: " + mail);

  about.show();
  QTest::mouseClick(about.findChild<QPushButton*>("closeButton"), Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());
  about.show();
  EXPECT_EQ(about.findChild<QLabel*>("aboutText")->text(), text);
}

TEST_F(AboutDialog, TermsRunOverTwoLinesWithNoWordBrokenAtTheDesignedWidth) {
  lanspotter::AboutDialog about(nullptr);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  const auto* main = about.findChild<QLabel*>("aboutText");
  const QStringList paragraphs = main->text().split("\n\n");
  ASSERT_EQ(paragraphs.size(), 3);
  const QString& terms = paragraphs[2];
  EXPECT_EQ(terms.count('\n'), 1) << "two lines";

  // Laid out as the label draws it: wrapped at its width, the lines stay as written.
  const QFontMetrics metrics(main->font());
  const QRect area = main->contentsRect();
  const int wrapped =
      metrics.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, terms).height();
  const int asWritten = metrics.boundingRect(area, Qt::AlignCenter, terms).height();
  EXPECT_EQ(wrapped, asWritten) << "a line of \"" << terms.toStdString() << "\" wraps at "
                                << area.width() << " pixels";
}

class Console : public GuiTest {
 protected:
  void Show() {
    console.ShowConsole();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    QCoreApplication::processEvents();
  }
  QListView* List() const { return console.findChild<QListView*>("eventList"); }
  QColor RowColour(int row) {
    QCoreApplication::processEvents();
    const QImage image = List()->viewport()->grab().toImage();
    const QRect rect = List()->visualRect(List()->model()->index(row, 0));
    // Right of any text, inside the row.
    return image.pixelColor(List()->viewport()->width() - 4, rect.center().y());
  }

  ConsoleWindow console{nullptr, Registry()};
};

TEST_F(Console, RowsAreColouredByTheLevelLetter) {
  const struct {
    char level;
    QColor colour;
  } cases[] = {{'w', QColor(255, 255, 0)},
               {'g', QColor(0, 255, 0)},
               {'e', QColor(255, 0, 0)},
               {'b', QColor(0, 255, 255)},
               {'i', console.palette().color(QPalette::Base)},
               {'7', console.palette().color(QPalette::Base)}};
  for (const auto& c : cases) {
    LogEvent(c.level, "ping", "text");
  }
  Show();
  ASSERT_EQ(List()->model()->rowCount(), 6);
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(RowColour(row), cases[row].colour) << "level " << cases[row].level;
  }
  List()->setCurrentIndex(List()->model()->index(0, 0));
  EXPECT_EQ(RowColour(0), List()->palette().color(QPalette::Active, QPalette::Highlight));
  EXPECT_FALSE(LogRowColour("short").isValid()) << "the palette's";
}

// Every row reads on a light and on a dark desktop: text against its row at 4.5:1 or more,
// selected rows too.
TEST_F(Console, EveryRowReadsOnLightAndDarkPalettes) {
  for (const char level : {'w', 'g', 'e', 'b', 'i'}) {
    LogEvent(level, "ping", "255.255.255.255r 10.77.0.255r");
  }
  const QPalette light = QApplication::palette();
  for (const auto& [name, palette] :
       {std::pair{"light", light}, std::pair{"dark", DarkPalette()}}) {
    SCOPED_TRACE(name);
    QApplication::setPalette(palette);
    Show();
    List()->setCurrentIndex(List()->model()->index(2, 0));
    QCoreApplication::processEvents();
    const QImage image = List()->viewport()->grab().toImage();
    for (int row = 0; row < 5; ++row) {
      const QRect rect = List()->visualRect(List()->model()->index(row, 0));
      EXPECT_GE(TextContrast(image, rect.adjusted(2, 2, -2, -2)), 4.5) << "row " << row;
    }
    EXPECT_EQ(QColor(image.pixel(image.width() - 4,
                                 List()->visualRect(List()->model()->index(4, 0)).center().y())),
              palette.color(QPalette::Base));
  }
  QApplication::setPalette(light);
}

// The height of `text` as one line of `font` lays it out, fallback fonts included.
int LaidOutHeight(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLeadingIncluded(false);
  line.setLineWidth(1e6);
  layout.endLayout();
  return static_cast<int>(std::ceil(line.height()));
}

// A row is as high as its text: letters from a taller fallback font are not cut, and every
// row keeps its own height, wherever it stands.
TEST_F(Console, RowsAreAsHighAsTheirText) {
  LogEvent('i', "RX", "rx-roof");
  LogEvent('w', "RX", "\xe6\x8e\xa5\xe6\x94\xb6\xe5\x99\xa8 \xe5\xb1\x8b\xe9\xa1\xb6");
  LogEvent('i', "RX",
           "empf\xc3\xa4nger-k\xc3\xbc"
           "che");
  LogEvent('i', "RX", "rx-lab");
  Show();
  const QFont font = List()->font();
  std::vector<int> heights;
  for (int row = 0; row < 4; ++row) {
    heights.push_back(LaidOutHeight(QString::fromStdString(EventLog().At(row)), font));
  }
  ASSERT_GT(heights[1], heights[0] + 1)
      << "no taller fallback font for CJK text (scripts/deps.sh test installs one)";
  for (int row = 0; row < 4; ++row) {
    const QRect rect = List()->visualRect(List()->model()->index(row, 0));
    EXPECT_GE(rect.height(), heights[row]) << "row " << row;
    EXPECT_EQ(rect.height(), LogRowHeight(QString::fromStdString(EventLog().At(row)), font));
  }
  EXPECT_EQ(List()->visualRect(List()->model()->index(0, 0)).height(),
            List()->visualRect(List()->model()->index(2, 0)).height())
      << "a letter the font has makes no taller row";
}

TEST_F(Console, ShowsTheStoreItselfIncludingEntriesFromOtherThreads) {
  LogEvent('i', "early", "before the console was shown");
  Show();
  std::thread listener([] {
    for (int i = 0; i < 200; ++i) {
      LogEvent('i', "RX", std::to_string(i));
    }
  });
  listener.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return List()->model()->rowCount() == 201; }, 5000))
      << "waited for List()->model()->rowCount() == 201";
  for (int row : {0, 57, 200}) {
    EXPECT_EQ(List()->model()->index(row, 0).data().toString().toStdString(),
              ConsoleLineText(EventLog().At(static_cast<std::size_t>(row))));
  }
}

TEST_F(Console, AutoScrollFollowsTheNewestEntryOnlyWhileTicked) {
  Show();
  for (int i = 0; i < 300; ++i) {
    LogEvent('i', "RX", std::to_string(i));
  }
  QScrollBar* bar = List()->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return List()->model()->rowCount() == 300; }, 5000))
      << "waited for List()->model()->rowCount() == 300";
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000))
      << "waited for bar->value() == bar->maximum()";

  console.findChild<QCheckBox*>("autoScrollBox")->setChecked(false);
  bar->setValue(0);
  for (int i = 0; i < 50; ++i) {
    LogEvent('i', "RX", std::to_string(i));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return List()->model()->rowCount() == 350; }, 5000))
      << "waited for List()->model()->rowCount() == 350";
  EXPECT_EQ(bar->value(), 0);
}

// While the console is hidden, new entries cost no layout: not one row is measured, however
// many entries the listener writes; the first show still ends at the newest one.
TEST_F(Console, AHiddenConsoleMeasuresNoRowsAndShowsTheNewestWhenOpened) {
  class CountingDelegate : public LogRowDelegate {
   public:
    using LogRowDelegate::LogRowDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      ++measured;
      return LogRowDelegate::sizeHint(option, index);
    }
    mutable int measured = 0;
  };
  auto* counting = new CountingDelegate(List());
  List()->setItemDelegate(counting);
  Show();
  console.hide();
  QCoreApplication::processEvents();
  counting->measured = 0;
  for (int round = 0; round < 5; ++round) {
    for (int i = 0; i < 100; ++i) {
      LogEvent('i', "RX", std::to_string(i));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return List()->model()->rowCount() >= 100 * (round + 1); }))
        << "waited for the entries of round " << round;
  }
  EXPECT_EQ(counting->measured, 0);

  Show();
  QScrollBar* bar = List()->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }))
      << "the newest entry in view";
}

void MoveTo(QWidget* viewport, const QPoint& at) {
  QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
}

TEST_F(Console, HintShowsTheWholeTextOfLongEntriesOnly) {
  LogEvent('i', "short", "fits");
  LogEvent('i', "long", std::string(400, 'x'));
  Show();
  QWidget* viewport = List()->viewport();
  const int shortY = List()->visualRect(List()->model()->index(0, 0)).center().y();
  const int longY = List()->visualRect(List()->model()->index(1, 0)).center().y();

  MoveTo(viewport, {10, shortY});
  EXPECT_EQ(console.LastHintIndex(), -1);
  EXPECT_TRUE(viewport->toolTip().isEmpty());

  MoveTo(viewport, {10, longY});
  EXPECT_EQ(console.LastHintIndex(), 1);
  EXPECT_EQ(viewport->toolTip().toStdString(), ConsoleLineText(EventLog().At(1)));

  MoveTo(viewport, {40, longY});
  EXPECT_EQ(console.LastHintIndex(), 1);
  EXPECT_EQ(viewport->toolTip().toStdString(), ConsoleLineText(EventLog().At(1)));

  MoveTo(viewport, {10, viewport->height() - 2});
  EXPECT_EQ(console.LastHintIndex(), -1);
  EXPECT_TRUE(viewport->toolTip().isEmpty());
}

TEST_F(Console, IsPlacedOnTheRightHalfAtEveryShow) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QPoint corner(screen.width() / 2, 50);
  const QSize size(screen.width() / 2 - 50, screen.height() - 200);
  Show();
  EXPECT_EQ(console.frameGeometry().topLeft(), corner);
  EXPECT_EQ(console.size(), size);
  console.setGeometry(10, 10, 200, 200);
  QTest::mouseClick(console.findChild<QPushButton*>("closeButton"), Qt::LeftButton);
  EXPECT_FALSE(console.isVisible());
  Show();
  EXPECT_EQ(console.frameGeometry().topLeft(), corner);
  EXPECT_EQ(console.size(), size);
}

TEST_F(Console, DumpWritesTheRegistryToTheLog) {
  Show();
  QTest::mouseClick(console.findChild<QPushButton*>("dumpButton"), Qt::LeftButton);
  EXPECT_EQ(LogEntries("Dump"), std::vector<std::string>{"i: Length: 0"});
}

}  // namespace
}  // namespace lanspotter::test
