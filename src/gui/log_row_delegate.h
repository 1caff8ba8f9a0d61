#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace lanspotter {

// Background of a console row by the entry's level letter, its ninth character; invalid for a
// plain entry, which takes the palette's base colour.
QColor LogRowColour(const QString& entry);

// Black or white, whichever is the more readable text on `background`.
QColor ReadableTextOn(const QColor& background);

// The height of a console row that shows `entry` in `font`: the font's line height, or more
// where fallback fonts draw some of its characters.
int LogRowHeight(const QString& entry, const QFont& font);

// Draws a console row: one fill in the level's colour (the highlight when selected) and the
// whole entry at the row's top-left corner.
class LogRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace lanspotter
