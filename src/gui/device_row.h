#pragma once

#include <QString>
#include <QTreeWidgetItem>
#include <array>
#include <optional>

#include "discovery/device_columns.h"

namespace lanspotter {

// Column of the IP address, the row's key.
inline constexpr int kIpColumn = 1;

// A dotted IPv4 address as one number, for ordering; nothing when the text is not one.
std::optional<quint32> IPv4Number(const QString& text);

// One device row. A header click orders by the column's text without regard to case; the
// IP-Address column orders by the address's value, so that 10.0.0.2 comes before 10.0.0.10.
// The row keeps the measured width of each cell until the cell's text changes, so that the
// column fit measures a text once, not on every pass.
class DeviceRow : public QTreeWidgetItem {
 public:
  static constexpr int kMaxColumns = static_cast<int>(kDeviceFieldCount);
  static constexpr int kUnmeasured = -1;
  // The item type that tells a device row from a plain item.
  static constexpr int kType = QTreeWidgetItem::UserType + 1;

  DeviceRow() : QTreeWidgetItem(kType) { widths_.fill(kUnmeasured); }
  bool operator<(const QTreeWidgetItem& other) const override;
  // Every change of a cell's text goes through here, also setText.
  void setData(int column, int role, const QVariant& value) override;

  // The kept width of a cell, or kUnmeasured since its text changed.
  int KeptWidth(int column) const;
  void KeepWidth(int column, int width);
  void ForgetWidths() { widths_.fill(kUnmeasured); }

 private:
  std::array<int, kMaxColumns> widths_;
};

}  // namespace lanspotter
