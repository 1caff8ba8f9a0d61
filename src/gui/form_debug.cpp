#include "gui/form_debug.h"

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
  if (className == QLatin1String(TForm_Debug::staticMetaObject.className()) &&
      object->isWidgetType()) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

TForm_Debug::TForm_Debug(QWidget* mainWindow) : QWidget(mainWindow, Qt::Window) {
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(ConsoleAccessible);
    return true;
  }();
  Q_UNUSED(accessibleInstalled);
  setObjectName("Form_Debug");
  setWindowTitle("LanSpotter: Console");

  model_ = new EventLogModel(this);
  ListBox = new QListView(this);
  ListBox->setObjectName("ListBox");
  ListBox->setAccessibleName("Event log");
  ListBox->setModel(model_);
  ListBox->setItemDelegate(new LogRowDelegate(ListBox));
  ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListBox->setUniformItemSizes(true);
  ListBox->setFont(ConsoleFont());
  ListBox->setMouseTracking(true);
  ListBox->viewport()->installEventFilter(this);
  connect(model_, &QAbstractItemModel::rowsInserted, this, &TForm_Debug::ScrollToNewest);
  connect(model_, &QAbstractItemModel::modelReset, this, &TForm_Debug::ScrollToNewest);

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  CheckBox1 = new QCheckBox("auto scroll", panel);
  CheckBox1->setObjectName("CheckBox1");
  // At least the designed size; wider where the caption needs it.
  CheckBox1->setMinimumSize(DesignPixels(112), DesignPixels(35));
  CheckBox1->setChecked(LogAutoScroll);
  connect(CheckBox1, &QCheckBox::toggled, this, [](bool on) { LogAutoScroll = on; });
  QPushButton* dump = DialogButton("BtnDump", "dump", panel);
  connect(dump, &QPushButton::clicked, this, [] { Receivers().DumpReceivers(); });
  QPushButton* close = DialogButton("BtClose", "Close", panel);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  const int margin = DesignPixels(10);
  auto* bar = new QHBoxLayout(panel);
  bar->setContentsMargins(margin, margin, margin, margin);
  bar->setSpacing(margin);
  bar->addWidget(CheckBox1);
  bar->addWidget(dump);
  bar->addStretch(1);
  bar->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ListBox, 1);
  layout->addWidget(panel);

  setTabOrder(close, dump);
  setTabOrder(dump, CheckBox1);
  setTabOrder(CheckBox1, ListBox);
  resize(DesignPixels(1156), DesignPixels(760));
}

void TForm_Debug::ShowConsole() {
  show();
  raise();
  activateWindow();
}

void TForm_Debug::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) {
    FormShow();
  }
}

void TForm_Debug::FormShow() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int width = screen.width();
  const int height = screen.height();
  move(width / 2, 50);
  resize(width / 2 - 50, height - 200);
  // Entries that came while the console was hidden: once laid out, it shows the end of the log.
  QMetaObject::invokeMethod(this, &TForm_Debug::ScrollToNewest, Qt::QueuedConnection);
}

bool TForm_Debug::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox->viewport() && event->type() == QEvent::MouseMove) {
    const auto* move = static_cast<QMouseEvent*>(event);
    ListBoxMouseMove(move->position().toPoint(), move->globalPosition().toPoint());
  }
  return QWidget::eventFilter(watched, event);
}

void TForm_Debug::ListBoxMouseMove(const QPoint& position, const QPoint& globalPosition) {
  // Rows span the whole width; only the height decides which row is under the pointer.
  const QModelIndex index = ListBox->indexAt(QPoint(0, position.y()));
  QWidget* viewport = ListBox->viewport();
  if (!index.isValid()) {
    LastHintIndex_ = -1;
    viewport->setToolTip({});
    QToolTip::hideText();
    return;
  }
  if (index.row() == LastHintIndex_) {
    return;
  }
  QToolTip::hideText();
  const QString entry = index.data(Qt::DisplayRole).toString();
  const int rowWidth = std::min(ListBox->visualRect(index).width(), viewport->width());
  if (QFontMetrics(ListBox->font()).horizontalAdvance(entry) > rowWidth) {
    viewport->setToolTip(entry);
    QToolTip::showText(globalPosition, entry, viewport);
    LastHintIndex_ = index.row();
  } else {
    viewport->setToolTip({});
    LastHintIndex_ = -1;
  }
}

void TForm_Debug::ScrollToNewest() {
  if (LogAutoScroll && model_->rowCount() > 0) {
    ListBox->scrollTo(model_->index(model_->rowCount() - 1), QAbstractItemView::PositionAtTop);
  }
}

}  // namespace lanspotter
