#pragma once

#include <QAbstractListModel>
#include <cstddef>

namespace lanspotter {

// Shows the event log store as a list, reading its entries by index: there is no second copy.
// Appends from any thread are announced here through a queued call on this object's thread.
class EventLogModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit EventLogModel(QObject* parent = nullptr);
  ~EventLogModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void Appended(std::size_t count, bool cleared);

  // Rows announced to the views so far.
  int shown_ = 0;
};

}  // namespace lanspotter
