#include "gui/column_fit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace lanspotter {

int MeasureText(const QString& text, const QFont& font) {
  return QFontMetrics(font).horizontalAdvance(text) + kTextPadding;
}

int CaptionWidth(const QHeaderView* header, int column) {
  const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
  // The header's own measure holds the sort indicator's room while indicators are shown; the
  // style's marker size comes in for a header that shows none yet.
  QStyleOptionHeader option;
  option.initFrom(header);
  const QStyle* style = header->style();
  const int margin = style->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
  const int indicator = style->pixelMetric(QStyle::PM_HeaderMarkSize, &option, header);
  const int text = QFontMetrics(header->font()).horizontalAdvance(caption);
  return std::max({MeasureText(caption, header->font()), text + indicator + 3 * margin,
                   header->sectionSizeHint(column)});
}

void ColumnWidths::Add(DeviceField field, int width) {
  ++counts_[static_cast<std::size_t>(field)][width];
}

void ColumnWidths::Remove(DeviceField field, int width) {
  auto& counts = counts_[static_cast<std::size_t>(field)];
  const auto found = counts.find(width);
  if (found != counts.end() && --found->second == 0) {
    counts.erase(found);
  }
}

void ColumnWidths::Clear() {
  for (auto& counts : counts_) {
    counts.clear();
  }
}

void ColumnWidths::Clear(DeviceField field) {
  counts_[static_cast<std::size_t>(field)].clear();
}

int ColumnWidths::Widest(DeviceField field) const {
  const auto& counts = counts_[static_cast<std::size_t>(field)];
  return counts.empty() ? kDefaultColumnWidth
                        : std::max(kDefaultColumnWidth, counts.rbegin()->first);
}

}  // namespace lanspotter
