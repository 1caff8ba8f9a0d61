#include "gui/event_log_model.h"

#include "diag/event_log.h"
#include "util/text.h"

namespace lanspotter {

EventLogModel::EventLogModel(QObject* parent) : QAbstractListModel(parent) {
  // Runs under the store's lock on the appending thread: only posts, never logs. A burst of
  // replies on the listener thread thus costs the GUI thread one call, not one per line.
  EventLog().SetObserver([this](const std::string&, std::size_t, bool) {
    if (!pickUpPosted_.exchange(true)) {
      QMetaObject::invokeMethod(this, &EventLogModel::PickUp, Qt::QueuedConnection);
    }
  });
  // Read after the observer is in place, so that no append falls between the two.
  const EventLogStore::Extent extent = EventLog().CurrentExtent();
  shown_ = static_cast<int>(extent.count);
  clears_ = extent.clears;
}

EventLogModel::~EventLogModel() {
  // Waits for an observer call in progress; calls it posted already die with this object.
  EventLog().SetObserver({});
}

int EventLogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

QVariant EventLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) {
    return {};
  }
  return QString::fromStdString(VisibleText(EventLog().At(static_cast<std::size_t>(index.row()))));
}

void EventLogModel::PickUp() {
  // Cleared before the store is read: an append from here on posts the next pick-up, and an
  // append before it is in what is read now.
  pickUpPosted_.store(false);
  const EventLogStore::Extent extent = EventLog().CurrentExtent();
  const int rows = static_cast<int>(extent.count);
  if (extent.clears != clears_) {
    beginResetModel();
    shown_ = rows;
    clears_ = extent.clears;
    endResetModel();
    return;
  }
  if (rows > shown_) {
    beginInsertRows({}, shown_, rows - 1);
    shown_ = rows;
    endInsertRows();
  }
}

}  // namespace lanspotter
