#include "gui/column_fit.h"

#include <QFont>
#include <QFontMetrics>
#include <QTreeWidget>
#include <QVariant>
#include <algorithm>

#include "gui/device_row.h"
#include "gui/device_table.h"

namespace lanspotter {

namespace {

// The table's property that holds the font the rows' kept widths were measured in.
constexpr char kKeptWidthsFont[] = "lanspotterKeptWidthsFont";

}  // namespace

std::vector<int> WidestCells(QTreeWidget* table, int columns) {
  std::vector<int> widest(static_cast<std::size_t>(std::max(columns, 0)), kDefaultColumnWidth);
  // A column the rows lack has only empty cells, which never beat the default width.
  const int measured = std::min({columns, table->columnCount(), DeviceRow::kMaxColumns});
  const QFont font = table->font();
  const QVariant keptFont = table->property(kKeptWidthsFont);
  const bool fontChanged = !keptFont.isValid() || keptFont.value<QFont>() != font;
  if (fontChanged) {
    table->setProperty(kKeptWidthsFont, font);
  }
  // One metrics object for the pass: MeasureText's sum, without building one per cell.
  const QFontMetrics metrics(font);
  for (int i = 0; i < table->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = table->topLevelItem(i);
    DeviceRow* row = item->type() == DeviceRow::kType ? static_cast<DeviceRow*>(item) : nullptr;
    if (row != nullptr && fontChanged) {
      row->ForgetWidths();
    }
    for (int column = 0; column < measured; ++column) {
      int width = row != nullptr ? row->KeptWidth(column) : DeviceRow::kUnmeasured;
      if (width == DeviceRow::kUnmeasured) {
        width = metrics.horizontalAdvance(item->text(column)) + kTextPadding;
        if (row != nullptr) {
          row->KeepWidth(column, width);
        }
      }
      auto& widestOfColumn = widest[static_cast<std::size_t>(column)];
      widestOfColumn = std::max(widestOfColumn, width);
    }
  }
  return widest;
}

}  // namespace lanspotter
