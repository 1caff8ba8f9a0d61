#include "gui/console_window.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include "diag/event_log.h"
#include "discovery/receiver.h"
#include "gui/dialog_button.h"
#include "gui/event_log_model.h"
#include "gui/log_row_delegate.h"
#include "gui/window_placement.h"

namespace lanspotter {

namespace {

QFont ConsoleFont() {
  QFont font("Consolas");
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(DesignPixels(20));
  return font;
}

// A plain widget reports itself as a client area; the console is a window of its own.
QAccessibleInterface* ConsoleAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(ConsoleWindow::staticMetaObject.className()) &&
      object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

ConsoleWindow::ConsoleWindow(QWidget* mainWindow, const DeviceRegistry& registry)
    : QWidget(mainWindow, Qt::Window) {
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(ConsoleAccessible);
    return true;
  }();
  Q_UNUSED(accessibleInstalled);
  setObjectName("console");
  setWindowTitle("LanSpotter: Console");

  model_ = new EventLogModel(this);
  eventList_ = new QListView(this);
  eventList_->setObjectName("eventList");
  eventList_->setAccessibleName("Event log");
  eventList_->setModel(model_);
  eventList_->setItemDelegate(new LogRowDelegate(eventList_));
  eventList_->setSelectionMode(QAbstractItemView::SingleSelection);
  eventList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  eventList_->setFont(ConsoleFont());
  eventList_->setMouseTracking(true);
  eventList_->viewport()->installEventFilter(this);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &ConsoleWindow::ScrollToNewest);
  connect(model_, &QAbstractItemModel::modelReset, this, &ConsoleWindow::ScrollToNewest);

  auto* panel = new QWidget(this);
  panel->setObjectName("toolBar");
  autoScroll_ = new QCheckBox("Auto scroll", panel);
  autoScroll_->setObjectName("autoScrollBox");
  // At least the designed size; wider where the caption needs it.
  autoScroll_->setMinimumSize(DesignPixels(112), DesignPixels(35));
  // Whether an append scrolls to the newest entry: the box is the console's own state.
  autoScroll_->setChecked(true);
  QPushButton* dump = DialogButton("dumpButton", "Dump", panel);
  connect(dump, &QPushButton::clicked, this, [&registry] { registry.DumpReceivers(); });
  QPushButton* close = DialogButton("closeButton", "Close", panel);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  const int margin = DesignPixels(10);
  auto* bar = new QHBoxLayout(panel);
  bar->setContentsMargins(margin, margin, margin, margin);
  bar->setSpacing(margin);
  bar->addWidget(autoScroll_);
  bar->addWidget(dump);
  bar->addStretch(1);
  bar->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(eventList_, 1);
  layout->addWidget(panel);

  setTabOrder(close, dump);
  setTabOrder(dump, autoScroll_);
  setTabOrder(autoScroll_, eventList_);
  resize(DesignPixels(1156), DesignPixels(760));
}

void ConsoleWindow::ShowConsole() {
  show();
  raise();
  activateWindow();
}

void ConsoleWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) {
    PlaceOnScreen();
  }
}

void ConsoleWindow::PlaceOnScreen() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int width = screen.width();
  const int height = screen.height();
  move(width / 2, 50);
  resize(width / 2 - 50, height - 200);
  // Entries that came while the console was hidden: once laid out, it shows the end of the log.
  QMetaObject::invokeMethod(this, &ConsoleWindow::ScrollToNewest, Qt::QueuedConnection);
}

bool ConsoleWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eventList_->viewport() && event->type() == QEvent::MouseMove) {
    const auto* move = static_cast<QMouseEvent*>(event);
    ShowRowHint(move->position().toPoint(), move->globalPosition().toPoint());
  }
  return QWidget::eventFilter(watched, event);
}

void ConsoleWindow::ShowRowHint(const QPoint& position, const QPoint& globalPosition) {
  // Rows span the whole width; only the height decides which row is under the pointer.
  const QModelIndex index = eventList_->indexAt(QPoint(0, position.y()));
  QWidget* viewport = eventList_->viewport();
  if (!index.isValid()) {
    lastHintIndex_ = -1;
    viewport->setToolTip({});
    QToolTip::hideText();
    return;
  }
  if (index.row() == lastHintIndex_) {
    return;
  }
  QToolTip::hideText();
  const QString entry = index.data(Qt::DisplayRole).toString();
  const int rowWidth = std::min(eventList_->visualRect(index).width(), viewport->width());
  if (QFontMetrics(eventList_->font()).horizontalAdvance(entry) > rowWidth) {
    viewport->setToolTip(entry);
    QToolTip::showText(globalPosition, entry, viewport);
    lastHintIndex_ = index.row();
  } else {
    viewport->setToolTip({});
    lastHintIndex_ = -1;
  }
}

void ConsoleWindow::ScrollToNewest() {
  // A hidden list is not scrolled: scrolling lays out every row (each measured through its
  // text), for every batch of entries the listener writes; a show scrolls once.
  if (isVisible() && autoScroll_->isChecked() && model_->rowCount() > 0) {
    eventList_->scrollTo(model_->index(model_->rowCount() - 1), QAbstractItemView::PositionAtTop);
  }
}

}  // namespace lanspotter
