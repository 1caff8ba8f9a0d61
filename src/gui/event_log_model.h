#pragma once

#include <QAbstractListModel>
#include <atomic>
#include <cstdint>

class QTimer;

namespace lanspotter {

// Shows the event log store as a list, reading its entries by index: there is no second copy.
// Appends from any thread reach the views in batches: the first append after a pick-up posts
// one call to this object's thread, and that call takes up every entry appended until then.
// Pick-ups come at most every kPickUpGapMs: a burst of replies on a large LAN, an "RX" entry
// each, wakes the window a few times rather than once per handful of lines.
class EventLogModel : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr int kPickUpGapMs = 100;

  explicit EventLogModel(QObject* parent = nullptr);
  ~EventLogModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void PickUp();
  // The gap after a pick-up is over: appends post again, and what came meanwhile is taken up.
  void GapOver();

  // Set by the first append after a pick-up: later appends find it set and post nothing.
  std::atomic<bool> pickUpPosted_{false};
  QTimer* gap_;
  // Rows announced to the views so far, the number of the first, and the store's clears when
  // they were.
  int shown_ = 0;
  std::uint64_t first_ = 0;
  std::uint64_t clears_ = 0;
};

}  // namespace lanspotter
