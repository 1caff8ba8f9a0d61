#pragma once

#include <QString>
#include <array>
#include <map>

#include "discovery/device_columns.h"

class QFont;
class QHeaderView;

namespace lanspotter {

// Width a new column gets, and the lower bound of every fitted column.
inline constexpr int kDefaultColumnWidth = 100;
// Room added to every measured text, and to the sum of the columns for the window width.
inline constexpr int kTextPadding = 30;

// The widest a column is fitted on a screen whose available width is `availableWidth`: a third
// of it, so that one long text cannot push the other columns out of sight.
constexpr int WidestColumn(int availableWidth) {
  return availableWidth / 3 > kDefaultColumnWidth ? availableWidth / 3 : kDefaultColumnWidth;
}

int MeasureText(const QString& text, const QFont& font);

// The narrowest a column may be fitted: its caption in the header's font with the header's
// margins and room for the sort indicator, so that the caption is never cut.
int CaptionWidth(const QHeaderView* header, int column);

// The widest cell of each field's column among all rows, kept as rows come, change and go:
// a fit costs nothing per unchanged row.
class ColumnWidths {
 public:
  void Add(DeviceField field, int width);
  void Remove(DeviceField field, int width);
  void Clear();
  void Clear(DeviceField field);
  // The widest cell, at least kDefaultColumnWidth.
  int Widest(DeviceField field) const;

 private:
  // Per field: how many cells have each width.
  std::array<std::map<int, int>, kDeviceFieldCount> counts_;
};

}  // namespace lanspotter
