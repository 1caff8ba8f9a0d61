#include "gui/event_log_model.h"

#include <QTimer>

#include "diag/event_log.h"
#include "util/text.h"

namespace lanspotter {

EventLogModel::EventLogModel(QObject* parent) : QAbstractListModel(parent), gap_(new QTimer(this)) {
  gap_->setSingleShot(true);
  gap_->setInterval(kPickUpGapMs);
  connect(gap_, &QTimer::timeout, this, &EventLogModel::GapOver);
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
  first_ = extent.first;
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
  // By number: rows the store dropped since the last pick-up read empty until it removes them.
  return QString::fromStdString(VisibleText(
      ConsoleLineText(EventLog().Numbered(first_ + static_cast<std::uint64_t>(index.row())))));
}

void EventLogModel::GapOver() {
  // Cleared before the store is read: an append from here on posts the next pick-up, and an
  // append before it is in what is read now.
  pickUpPosted_.store(false);
  const EventLogStore::Extent extent = EventLog().CurrentExtent();
  if (extent.clears != clears_ || extent.first != first_ ||
      extent.count != static_cast<std::size_t>(shown_)) {
    pickUpPosted_.store(true);
    PickUp();
  }
}

void EventLogModel::PickUp() {
  // Until the gap is over, appends post nothing: they are taken up when it ends.
  gap_->start();
  const EventLogStore::Extent extent = EventLog().CurrentExtent();
  const int rows = static_cast<int>(extent.count);
  const std::uint64_t dropped = extent.first - first_;
  if (extent.clears != clears_ || (dropped > 0 && dropped >= static_cast<std::uint64_t>(shown_))) {
    beginResetModel();
    shown_ = rows;
    first_ = extent.first;
    clears_ = extent.clears;
    endResetModel();
    return;
  }
  if (dropped > 0) {
    // The oldest rows went: the view keeps its place among the others.
    beginRemoveRows({}, 0, static_cast<int>(dropped) - 1);
    shown_ -= static_cast<int>(dropped);
    first_ = extent.first;
    endRemoveRows();
  }
  if (rows > shown_) {
    beginInsertRows({}, shown_, rows - 1);
    shown_ = rows;
    endInsertRows();
  }
}

}  // namespace lanspotter
