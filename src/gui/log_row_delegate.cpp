#include "gui/log_row_delegate.h"

#include <QPainter>
#include <QPen>

#include "gui/window_placement.h"

namespace lanspotter {

QColor LogRowColour(const QString& entry) {
  const QChar level = entry.size() > 8 ? entry.at(8) : QChar();
  if (level == u'w') {
    return QColor(255, 255, 0);
  }
  if (level == u'g') {
    return QColor(0, 255, 0);
  }
  if (level == u'e') {
    return QColor(255, 0, 0);
  }
  if (level == u'b') {
    return QColor(0, 255, 255);
  }
  return QColor(255, 255, 255);
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const QString entry = index.data(Qt::DisplayRole).toString();
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  painter->save();
  painter->fillRect(option.rect, selected
                                     ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                     : LogRowColour(entry));
  painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
  painter->setFont(option.font);
  painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, entry);
  painter->restore();
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    // The focused row gets a dotted outline that leaves the row's colour readable.
    painter->save();
    painter->setPen(QPen(selected ? QColor(Qt::white) : QColor(Qt::black), 1, Qt::DotLine));
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Rows are not measured one by one: the font's height, and a fixed scroll extent.
  return {DesignPixels(769), option.fontMetrics.height()};
}

}  // namespace lanspotter
