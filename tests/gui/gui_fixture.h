#pragma once

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QStatusBar>
#include <QString>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "diag/event_log.h"
#include "discovery/discovery_engine.h"
#include "gui/device_table.h"
#include "gui/device_view.h"
#include "gui/message_box.h"
#include "support/devices.h"
#include "support/log_line.h"

// Failing comparisons print texts, not their bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace lanspotter::test {

// Collects the addresses the program hands to the browser or the file manager.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  UrlCatcher() {
    for (const char* scheme : {"http", "https", "file"}) {
      QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
  }
  ~UrlCatcher() override {
    for (const char* scheme : {"http", "https", "file"}) {
      QDesktopServices::unsetUrlHandler(scheme);
    }
  }
  QStringList Opened() const {
    QStringList texts;
    for (const QUrl& url : urls_) {
      texts << url.toString();
    }
    return texts;
  }

 public slots:
  void Open(const QUrl& url) { urls_ << url; }

 private:
  QList<QUrl> urls_;
};

// Answers every message box and question at once and remembers their texts. Questions get the
// answer last given to Answer (No at first).
class MessageCatcher {
 public:
  MessageCatcher() {
    SetMessageHandler([this](const QString& text, MessageKind kind) {
      texts_ << text;
      kinds_.push_back(kind);
    });
    SetQuestionHandler([this](const QString& text) {
      questions_ << text;
      return answer_;
    });
  }
  ~MessageCatcher() {
    SetMessageHandler({});
    SetQuestionHandler({});
  }
  const QStringList& Texts() const { return texts_; }
  const std::vector<MessageKind>& Kinds() const { return kinds_; }
  const QStringList& Questions() const { return questions_; }
  void Answer(bool yes) { answer_ = yes; }

 private:
  QStringList texts_;
  std::vector<MessageKind> kinds_;
  QStringList questions_;
  bool answer_ = false;
};

// Log entries with `tag`, each as "level: text".
inline std::vector<std::string> LogEntries(const std::string& tag) {
  std::vector<std::string> found;
  for (const std::string& line : EventLog().Lines()) {
    const std::optional<ParsedLogLine> entry = ParseLogLine(line);
    if (entry && entry->tag == tag) {
      found.push_back(std::string(1, entry->level) + ": " + entry->text);
    }
  }
  return found;
}

// The rows of a view as shown (sorted), read through its model as a screen reader would.
inline int RowCount(const QAbstractItemView* view) {
  return view->model()->rowCount();
}
inline int ColumnCount(const QAbstractItemView* view) {
  return view->model()->columnCount();
}
inline QString Cell(const QAbstractItemView* view, int row, int column) {
  return view->model()->index(row, column).data().toString();
}
inline QStringList ColumnCells(const QAbstractItemView* view, int column) {
  QStringList cells;
  for (int row = 0; row < RowCount(view); ++row) {
    cells << Cell(view, row, column);
  }
  return cells;
}
inline QStringList Captions(const QAbstractItemView* view) {
  QStringList captions;
  for (int column = 0; column < ColumnCount(view); ++column) {
    captions << view->model()->headerData(column, Qt::Horizontal).toString();
  }
  return captions;
}
inline bool IsRowSelected(const QAbstractItemView* view, int row) {
  return view->selectionModel()->isRowSelected(row, {});
}
inline int SelectedRowCount(const QAbstractItemView* view) {
  return static_cast<int>(view->selectionModel()->selectedRows().size());
}
inline void SelectRows(QAbstractItemView* view, std::initializer_list<int> rows) {
  view->clearSelection();
  for (int row : rows) {
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

// A window holding a device table and a status bar, as the main window does.
class TableHost {
 public:
  explicit TableHost(DeviceRegistry& registry, const Settings& settings = {}) {
    window.setObjectName("TableHost");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    table = new DeviceView(&window);
    statusBar = new QStatusBar(&window);
    devices = new DeviceTable(registry, table, statusBar, &window);
    layout->addWidget(table);
    layout->addWidget(statusBar);
    window.resize(500, 300);
    devices->UseSettings(settings);
    devices->BuildColumns();
  }

  int Rows() const { return RowCount(table); }
  QStringList Column(int column) const { return ColumnCells(table, column); }
  QStringList Captions() const { return test::Captions(table); }
  QString Status() const { return StatusLineLabel(statusBar)->text(); }
  // Shows the window, so that the header has its place and takes clicks.
  void Show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void Sync() { devices->Refresh(); }
  void Select(std::initializer_list<int> rows) { SelectRows(table, rows); }

  QWidget window;
  DeviceView* table = nullptr;
  QStatusBar* statusBar = nullptr;
  DeviceTable* devices = nullptr;
};

// The WCAG contrast of two colours, 1 to 21.
inline double ContrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& colour) {
    const auto linear = [](double c) {
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How well text reads in `area` of a picture: the most frequent colour is the background, the
// pixel that differs most from it is the text's; their contrast. 1 when there is no text.
inline double TextContrast(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      ++counts[image.pixel(x, y)];
    }
  }
  if (counts.empty()) {
    return 1;
  }
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  double best = 1;
  for (const auto& [pixel, count] : counts) {
    best = std::max(best, ContrastRatio(QColor(background), QColor(pixel)));
  }
  return best;
}

// A dark desktop's palette.
inline QPalette DarkPalette() {
  QPalette dark;
  const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::WindowText, text);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, window);
    dark.setColor(group, QPalette::Text, text);
    dark.setColor(group, QPalette::Button, window);
    dark.setColor(group, QPalette::ButtonText, text);
    dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(group, QPalette::HighlightedText, Qt::white);
  }
  return dark;
}

// A left click in the middle of a header section, on the header's viewport, as a user makes it.
inline void ClickHeader(QTreeView* table, int column) {
  QHeaderView* header = table->header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// The table's options with the optional columns as given.
inline Settings WithColumns(bool uptime, bool temperature) {
  Settings settings;
  settings.showUptime = uptime;
  settings.showTemperature = temperature;
  return settings;
}

// An engine on a free port, for a window of a test.
inline EngineOptions AnyPort() {
  EngineOptions options;
  options.port = 0;
  return options;
}

// Every test starts with a fresh engine and an empty log.
class GuiTest : public ::testing::Test {
 protected:
  // The engine is there for the fixture's members already.
  GuiTest() { UseEngine(AnyPort()); }

  // The engine goes with the fixture, after the tables and windows of derived fixtures.
  void SetUp() override { ResetLog(); }

  // As at program start: the log empty and a new engine.
  void StartAfresh() {
    ResetLog();
    UseEngine(AnyPort());
  }

  static void ResetLog() {
    EventLog().SetClock({});
    EventLog().Reset();
  }

  // Replaces the engine with one made with `options`.
  void UseEngine(EngineOptions options) {
    engine_.reset();
    engine_ = std::make_unique<DiscoveryEngine>(std::move(options));
  }

  DiscoveryEngine& Engine() { return *engine_; }
  DeviceRegistry& Registry() { return engine_->Registry(); }
  BroadcastTargetList& Targets() { return engine_->Targets(); }

 private:
  std::unique_ptr<DiscoveryEngine> engine_;
};

}  // namespace lanspotter::test
