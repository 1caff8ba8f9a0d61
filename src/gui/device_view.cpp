#include "gui/device_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPalette>

namespace lanspotter {

DeviceView::DeviceView(QWidget* parent) : QTreeView(parent) {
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
  columns->setSectionsMovable(false);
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
  QTreeView::keyPressEvent(event);
}

}  // namespace lanspotter
