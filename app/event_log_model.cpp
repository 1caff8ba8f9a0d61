#include "app/event_log_model.h"

#include "diag/event_log.h"
#include "util/text.h"

namespace lanspotter {

EventLogModel::EventLogModel(QObject* parent)
    : QAbstractListModel(parent), shown_(static_cast<int>(EventLog().Count())) {
  // Runs under the store's lock on the appending thread: only posts, never logs.
  EventLog().SetObserver([this](const std::string&, std::size_t count, bool cleared) {
    QMetaObject::invokeMethod(
        this, [this, count, cleared] { Appended(count, cleared); }, Qt::QueuedConnection);
  });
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
  return QString::fromStdString(DisplayText(EventLog().At(static_cast<std::size_t>(index.row()))));
}

void EventLogModel::Appended(std::size_t count, bool cleared) {
  const int rows = static_cast<int>(count);
  if (cleared) {
    beginResetModel();
    shown_ = rows;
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
