#pragma once

#include <QString>
#include <QTreeWidgetItem>
#include <optional>

namespace lanspotter {

// Column of the IP address, the row's key.
inline constexpr int kIpColumn = 1;

// A dotted IPv4 address as one number, for ordering; nothing when the text is not one.
std::optional<quint32> IPv4Number(const QString& text);

// One device row. A header click orders by the column's text without regard to case; the
// IP-Address column orders by the address's value, so that 10.0.0.2 comes before 10.0.0.10.
class DeviceRow : public QTreeWidgetItem {
 public:
  DeviceRow() = default;
  bool operator<(const QTreeWidgetItem& other) const override;
};

}  // namespace lanspotter
