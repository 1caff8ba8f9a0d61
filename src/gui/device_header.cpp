#include "gui/device_header.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace lanspotter {

DeviceHeader::DeviceHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // A tree view's header takes no focus by default: the column menu would need the mouse.
  setFocusPolicy(Qt::TabFocus);
}

int DeviceHeader::CurrentSection() const {
  const int logical = logicalIndex(currentVisual_);
  return logical >= 0 && !isSectionHidden(logical) ? logical : -1;
}

void DeviceHeader::MoveTo(int visual, int step) {
  for (; visual >= 0 && visual < count(); visual += step) {
    if (!isSectionHidden(logicalIndex(visual))) {
      currentVisual_ = visual;
      viewport()->update();
      return;
    }
  }
}

QPoint DeviceHeader::BelowCurrent() const {
  const int logical = CurrentSection();
  const int x = logical >= 0 ? sectionViewportPosition(logical) : 0;
  return viewport()->mapToGlobal(QPoint(x, viewport()->height()));
}

void DeviceHeader::keyPressEvent(QKeyEvent* event) {
  const bool plain = event->modifiers() == Qt::NoModifier;
  // The desktop turns the Menu key into a context menu event, but not Shift+F10.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    emit columnMenuRequested(BelowCurrent());
  } else if (plain && event->key() == Qt::Key_Left) {
    MoveTo(currentVisual_ - 1, -1);
  } else if (plain && event->key() == Qt::Key_Right) {
    MoveTo(currentVisual_ + 1, 1);
  } else if (plain && event->key() == Qt::Key_Home) {
    MoveTo(0, 1);
  } else if (plain && event->key() == Qt::Key_End) {
    MoveTo(count() - 1, -1);
  } else if (plain && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                       event->key() == Qt::Key_Enter)) {
    const int logical = CurrentSection();
    if (logical >= 0 && isSortIndicatorShown()) {
      // As a click: a new column sorts ascending, the sorted one turns round.
      const bool turn = sortIndicatorSection() == logical;
      setSortIndicator(logical, turn && sortIndicatorOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder);
    }
  } else {
    QHeaderView::keyPressEvent(event);
    return;
  }
  event->accept();
}

void DeviceHeader::contextMenuEvent(QContextMenuEvent* event) {
  if (event->reason() == QContextMenuEvent::Mouse) {
    // The column the mouse is on becomes the keyboard's too.
    const int logical = logicalIndexAt(event->pos());
    if (logical >= 0) {
      currentVisual_ = visualIndex(logical);
    }
    emit columnMenuRequested(event->globalPos());
  } else {
    emit columnMenuRequested(BelowCurrent());
  }
  event->accept();
}

void DeviceHeader::paintEvent(QPaintEvent* event) {
  QHeaderView::paintEvent(event);
  const int logical = CurrentSection();
  if (!hasFocus() || logical < 0) {
    return;
  }
  // The style draws no focus on header sections: the current one gets the focus frame.
  QStyleOptionFocusRect frame;
  frame.initFrom(this);
  frame.rect =
      QRect(sectionViewportPosition(logical), 0, sectionSize(logical), viewport()->height())
          .adjusted(2, 2, -2, -2);
  frame.backgroundColor = palette().color(QPalette::Button);
  QPainter painter(viewport());
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

void DeviceHeader::focusInEvent(QFocusEvent* event) {
  QHeaderView::focusInEvent(event);
  // A column hidden or gone since leaves the keyboard on the nearest shown one.
  if (CurrentSection() < 0) {
    MoveTo(std::min(currentVisual_, count() - 1), -1);
    MoveTo(currentVisual_, 1);
  }
  viewport()->update();
}

void DeviceHeader::focusOutEvent(QFocusEvent* event) {
  QHeaderView::focusOutEvent(event);
  viewport()->update();
}

}  // namespace lanspotter
