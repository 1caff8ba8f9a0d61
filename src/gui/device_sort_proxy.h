#pragma once

#include <QSortFilterProxyModel>

namespace lanspotter {

class DeviceTableModel;

// Orders a DeviceTableModel by the typed sort keys of the core (addresses, versions, uptimes and
// temperatures by value, empty cells last in both directions) and keeps the order through every
// change, so that a new or changed row lands in its place. A filter text keeps only the rows
// that contain it, without regard to case, in any of their cells; a state keeps only the silent
// or only the answering devices.
class DeviceSortProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit DeviceSortProxy(DeviceTableModel* source, QObject* parent = nullptr);

  // Which devices are shown by their state: every one, only those kept silent, or only those
  // that answer.
  enum class States { All, OnlySilent, OnlyAnswering };

  // An empty text shows every row.
  void SetFilterText(const QString& text);
  void SetShownStates(States states);
  States ShownStates() const { return states_; }
  // Whether some rows may be hidden: a text or a state is set.
  bool Filtered() const { return !filterText_.isEmpty() || states_ != States::All; }
  const QString& FilterText() const { return filterText_; }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  DeviceTableModel* source_;
  QString filterText_;
  QString foldedFilter_;
  States states_ = States::All;
};

}  // namespace lanspotter
