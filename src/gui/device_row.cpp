#include "gui/device_row.h"

#include <QStringList>
#include <QTreeWidget>

namespace lanspotter {

std::optional<quint32> IPv4Number(const QString& text) {
  const QStringList parts = text.split(u'.');
  if (parts.size() != 4) {
    return std::nullopt;
  }
  quint32 number = 0;
  for (const QString& part : parts) {
    bool ok = false;
    const uint byte = part.toUInt(&ok);
    if (!ok || part.isEmpty() || part.size() > 3 || byte > 255) {
      return std::nullopt;
    }
    number = (number << 8) | byte;
  }
  return number;
}

bool DeviceRow::operator<(const QTreeWidgetItem& other) const {
  const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
  const QString mine = text(column);
  const QString theirs = other.text(column);
  if (column == kIpColumn) {
    const auto a = IPv4Number(mine);
    const auto b = IPv4Number(theirs);
    if (a && b) {
      return *a < *b;
    }
  }
  return QString::compare(mine, theirs, Qt::CaseInsensitive) < 0;
}

void DeviceRow::setData(int column, int role, const QVariant& value) {
  if ((role == Qt::DisplayRole || role == Qt::EditRole) && column >= 0 && column < kMaxColumns) {
    widths_[static_cast<std::size_t>(column)] = kUnmeasured;
  }
  QTreeWidgetItem::setData(column, role, value);
}

int DeviceRow::KeptWidth(int column) const {
  return column >= 0 && column < kMaxColumns ? widths_[static_cast<std::size_t>(column)]
                                             : kUnmeasured;
}

void DeviceRow::KeepWidth(int column, int width) {
  if (column >= 0 && column < kMaxColumns) {
    widths_[static_cast<std::size_t>(column)] = width;
  }
}

}  // namespace lanspotter
