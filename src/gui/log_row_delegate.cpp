#include "gui/log_row_delegate.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "gui/window_placement.h"

namespace lanspotter {

QColor LogRowColour(const QString& entry) {
  // The letter in the brackets after the time, whichever form the time has.
  const qsizetype open = entry.indexOf(" [");
  const QChar level = open >= 0 && entry.size() > open + 2 ? entry.at(open + 2) : QChar();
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
  return {};
}

QColor ReadableTextOn(const QColor& background) {
  // WCAG relative luminance; black or white, whichever stands out more. One of the two always
  // reaches a contrast of 4.5:1 or more.
  const auto linear = [](float channel) {
    return channel <= 0.04045f ? channel / 12.92f : std::pow((channel + 0.055f) / 1.055f, 2.4f);
  };
  const QColor rgb = background.toRgb();
  const float luminance =
      0.2126f * linear(rgb.redF()) + 0.7152f * linear(rgb.greenF()) + 0.0722f * linear(rgb.blueF());
  const float onBlack = (luminance + 0.05f) / 0.05f;
  const float onWhite = 1.05f / (luminance + 0.05f);
  return onBlack >= onWhite ? QColor(Qt::black) : QColor(Qt::white);
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const QString entry = index.data(Qt::DisplayRole).toString();
  const bool selected = option.state.testFlag(QStyle::State_Selected);
  // Plain entries take the palette's colours, light or dark; the levels keep their colours,
  // with the text in black or white, whichever is readable on them.
  const QColor level = LogRowColour(entry);
  const QColor fill = selected ? option.palette.color(QPalette::Active, QPalette::Highlight)
                      : level.isValid() ? level
                                        : option.palette.color(QPalette::Base);
  const QColor text =
      selected || level.isValid() ? ReadableTextOn(fill) : option.palette.color(QPalette::Text);
  painter->save();
  painter->fillRect(option.rect, fill);
  painter->setPen(text);
  painter->setFont(option.font);
  painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, entry);
  painter->restore();
  if (option.state.testFlag(QStyle::State_HasFocus)) {
    // The focused row gets a dotted outline that leaves the row's colour readable.
    painter->save();
    painter->setPen(QPen(text, 1, Qt::DotLine));
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
}

int LogRowHeight(const QString& entry, const QFont& font) {
  const int fontHeight = static_cast<int>(std::ceil(QFontMetricsF(font).height()));
  const bool ascii = std::all_of(entry.cbegin(), entry.cend(),
                                 [](QChar character) { return character.unicode() < 0x80; });
  if (ascii) {
    return fontHeight;
  }
  // Characters the font lacks come from fallback fonts, which can be taller (CJK): the line
  // is as high as the layout that draws it.
  QTextLayout layout(entry, font);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLeadingIncluded(false);
  line.setLineWidth(std::numeric_limits<int>::max() / 2);
  layout.endLayout();
  return std::max(fontHeight, static_cast<int>(std::ceil(line.height())));
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // A fixed scroll extent; the height of the text as drawn.
  return {DesignPixels(769), LogRowHeight(index.data(Qt::DisplayRole).toString(), option.font)};
}

}  // namespace lanspotter
