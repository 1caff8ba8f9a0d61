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
  foldedFilter_ = text.toCaseFolded();
  invalidateFilter();
}

void DeviceSortProxy::SetShownStates(States states) {
  if (states == states_) {
    return;
  }
  states_ = states;
  invalidateFilter();
}

bool DeviceSortProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (sourceParent.isValid()) {
    return true;
  }
  if (states_ != States::All &&
      source_->Record(sourceRow).Silent != (states_ == States::OnlySilent)) {
    return false;
  }
  if (filterText_.isEmpty()) {
    return true;
  }
  // The cells as the view shows them, folded as the row came rather than once per key.
  return source_->RowContains(sourceRow, foldedFilter_);
}

}  // namespace lanspotter
