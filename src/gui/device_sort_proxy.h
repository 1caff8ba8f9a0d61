#pragma once

#include <QSortFilterProxyModel>

namespace lanspotter {

class DeviceTableModel;

// Orders a DeviceTableModel by the typed sort keys of the core (addresses, versions, uptimes and
// temperatures by value, empty cells last in both directions) and keeps the order through every
// change, so that a new or changed row lands in its place.
class DeviceSortProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit DeviceSortProxy(DeviceTableModel* source, QObject* parent = nullptr);

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  DeviceTableModel* source_;
};

}  // namespace lanspotter
