#include "gui/device_view.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>

#include "gui/device_header.h"

namespace lanspotter {

DeviceView::DeviceView(QWidget* parent) : QTreeView(parent), header_(new DeviceHeader(this)) {
  setHeader(header_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  // On a screen too narrow for the fitted columns, the rest is a scroll away.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Keep the selection visible in the inactive palette too.
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight,
                   colours.color(QPalette::Active, QPalette::Highlight));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   colours.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(colours);

  QHeaderView* columns = header();
  columns->setStretchLastSection(true);
  // The user may put the columns in an order of their own, the first one too.
  columns->setSectionsMovable(true);
  columns->setFirstSectionMovable(true);
  columns->setSectionsClickable(true);
  columns->setSectionResizeMode(QHeaderView::Interactive);
  connect(this, &QAbstractItemView::doubleClicked, this, &DeviceView::openRequested);
}

void DeviceView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit openRequested(currentIndex());
    event->accept();
    return;
  }
  // The desktop turns the Menu key into a context menu event, but not Shift+F10.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    emit menuRequested(viewport()->mapToGlobal(visualRect(currentIndex()).center()));
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void DeviceView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // A click makes its own row current; Ctrl+click must not find another one selected.
  QAbstractItemModel* rows = model();
  if (event->reason() == Qt::MouseFocusReason || rows == nullptr || rows->rowCount() == 0 ||
      selectionModel() == nullptr) {
    return;
  }
  const QModelIndex current = currentIndex();
  if (!current.isValid()) {
    selectionModel()->setCurrentIndex(
        rows->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else if (!selectionModel()->hasSelection()) {
    selectionModel()->select(current,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
}

void DeviceView::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard, the menu opens at the current row rather than at the mouse pointer.
  const QPoint place = event->reason() == QContextMenuEvent::Mouse
                           ? event->globalPos()
                           : viewport()->mapToGlobal(visualRect(currentIndex()).center());
  emit menuRequested(place);
  event->accept();
}

}  // namespace lanspotter
