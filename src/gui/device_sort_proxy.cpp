#include "gui/device_sort_proxy.h"

#include "discovery/device_sort_key.h"
#include "gui/device_table_model.h"

namespace lanspotter {

DeviceSortProxy::DeviceSortProxy(DeviceTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
  setSourceModel(source);
  setDynamicSortFilter(true);
}

bool DeviceSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // Read from the records' values, not through data(): no text is built or read per comparison.
  const DeviceField field = source_->Columns().FieldAt(left.column());
  const DeviceRecord& a = source_->Record(left.row());
  const DeviceRecord& b = source_->Record(right.row());
  // A descending sort asks lessThan(b, a) and reverses it; empty cells stay last either way.
  return sortOrder() == Qt::AscendingOrder ? SortsBefore(field, a, b, true)
                                           : SortsBefore(field, b, a, false);
}

void DeviceSortProxy::SetFilterText(const QString& text) {
  if (text == filterText_) {
    return;
  }
  filterText_ = text;
  invalidateFilter();
}

bool DeviceSortProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (filterText_.isEmpty()) {
    return true;
  }
  // The cells as the view shows them: only the model's columns are shown.
  for (int column = 0; column < source_->columnCount(); ++column) {
    const QString cell = source_->index(sourceRow, column, sourceParent).data().toString();
    if (cell.contains(filterText_, Qt::CaseInsensitive)) {
      return true;
    }
  }
  return false;
}

}  // namespace lanspotter
