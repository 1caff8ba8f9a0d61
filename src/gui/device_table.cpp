#include "gui/device_table.h"

#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSizePolicy>
#include <QStatusBar>
#include <QTimer>
#include <mutex>

#include "diag/event_log.h"
#include "discovery/receiver.h"
#include "gui/column_fit.h"
#include "gui/device_sort_proxy.h"
#include "gui/device_table_model.h"
#include "gui/device_view.h"
#include "gui/window_placement.h"

namespace lanspotter {

struct DeviceTable::HandOff {
  std::mutex mutex;
  DeviceTable* table = nullptr;
};

DeviceTable::DeviceTable(DeviceRegistry& registry, DeviceView* view, QStatusBar* statusBar,
                         QObject* parent)
    : QObject(parent),
      registry_(registry),
      view_(view),
      statusBar_(statusBar),
      model_(new DeviceTableModel(this)),
      proxy_(new DeviceSortProxy(model_, this)),
      pendingTimer_(new QTimer(this)),
      handOff_(std::make_shared<HandOff>()) {
  handOff_->table = this;
  model_->SetColumns(DeviceColumns(true, true));
  view_->setModel(proxy_);
  // No column is sorted until a header is clicked.
  view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->setSortingEnabled(true);
  connect(view_->header(), &QHeaderView::sectionResized, this,
          [this](int column, int, int) { SectionResized(column); });
  pendingTimer_->setObjectName("pendingRefreshTimer");
  pendingTimer_->setSingleShot(true);
  connect(pendingTimer_, &QTimer::timeout, this, &DeviceTable::Refresh);
  StatusLineLabel(statusBar_);
}

DeviceTable::~DeviceTable() {
  {
    std::lock_guard lock(handOff_->mutex);
    handOff_->table = nullptr;
  }
  if (subscription_ != 0) {
    registry_.Unsubscribe(subscription_);
  }
}

void DeviceTable::Subscribe() {
  if (subscription_ != 0) {
    registry_.Unsubscribe(subscription_);
  }
  subscription_ = registry_.Subscribe(model_->ShownFields(), [handOff = handOff_] {
    std::lock_guard lock(handOff->mutex);
    if (DeviceTable* table = handOff->table; table != nullptr) {
      // The table is the call's context: should it go before the call runs, Qt drops it.
      QMetaObject::invokeMethod(
          table, [table] { table->ChangesPending(); }, Qt::QueuedConnection);
    }
  });
}

void DeviceTable::SectionResized(int column) {
  const QHeaderView* header = view_->header();
  // The stretched last column follows the window, not the user.
  if (fitting_ || column >= model_->columnCount() ||
      (header->stretchLastSection() && header->visualIndex(column) == header->count() - 1)) {
    return;
  }
  userSized_[static_cast<std::size_t>(model_->Columns().FieldAt(column))] = true;
}

int DeviceTable::KeptOrFitted(int column, int fitted) const {
  return userSized_[static_cast<std::size_t>(model_->Columns().FieldAt(column))]
             ? view_->header()->sectionSize(column)
             : fitted;
}

void DeviceTable::BuildColumns() {
  fitting_ = true;
  // No column is sorted: the next click on any header starts ascending.
  view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  model_->SetColumns(DeviceColumns(settings_.showUptime, settings_.showTemperature));
  for (int column = 0; column < model_->columnCount(); ++column) {
    view_->header()->resizeSection(column, kDefaultColumnWidth);
  }
  fitting_ = false;
  FitColumnsToCaptions();
  // A new subscription starts with the registry as it is.
  Subscribe();
  Refresh();
}

void DeviceTable::ChangesPending() {
  if (!sinceRefresh_.isValid() || sinceRefresh_.elapsed() >= kRefreshIntervalMs) {
    Refresh();
  } else if (!pendingTimer_->isActive()) {
    pendingTimer_->start(kRefreshIntervalMs - static_cast<int>(sinceRefresh_.elapsed()));
  }
}

void DeviceTable::Refresh() {
  pendingTimer_->stop();
  if (subscription_ == 0) {
    return;
  }
  DeviceChangeBatch batch = registry_.TakeChanges(subscription_);
  if (batch.Empty()) {
    return;
  }
  // The second counts from a refresh that showed a change: the empty table at the start does
  // not hold back the first replies.
  if (model_->Apply(std::move(batch))) {
    sinceRefresh_.start();
    if (model_->rowCount() > 0) {
      LogEvent(LogLevel::Info, "sync", "syncing");
    }
  }
  FitColumnsToContent();
  UpdateStatusLine();
}

void DeviceTable::FitColumnsToCaptions() {
  if (!settings_.autoWidth) {
    return;
  }
  int sum = 0;
  QHeaderView* header = view_->header();
  fitting_ = true;
  for (int column = 0; column < model_->columnCount(); ++column) {
    const int width = KeptOrFitted(column, CaptionWidth(header, column));
    header->resizeSection(column, width);
    // The stretched last column reports the stretch, not the fit; count what was set.
    sum += width;
  }
  SetOuterWidth(view_->window(), sum + kTextPadding);
  fitting_ = false;
}

void DeviceTable::FitColumnsToContent() {
  if (!settings_.autoWidth) {
    return;
  }
  if (model_->rowCount() == 0) {
    FitColumnsToCaptions();
    return;
  }
  model_->SetMeasureFont(view_->font());
  QHeaderView* header = view_->header();
  // A cell wider than the screen can show is elided; its whole text is the tooltip.
  const int widest = WidestColumn(AvailableArea(view_->window()->screen()).Width);
  int sum = 0;
  fitting_ = true;
  for (int column = 0; column < model_->columnCount(); ++column) {
    const int width = KeptOrFitted(column, std::max(std::min(model_->WidestCell(column), widest),
                                                    CaptionWidth(header, column)));
    header->resizeSection(column, width);
    sum += width;
  }
  SetOuterWidth(view_->window(), sum + kTextPadding);
  fitting_ = false;
}

void DeviceTable::SetFilter(const QString& text) {
  proxy_->SetFilterText(text);
  UpdateStatusLine();
}

void DeviceTable::UpdateStatusLine() {
  QLabel* label = StatusLineLabel(statusBar_);
  const QString text =
      proxy_->FilterText().isEmpty()
          ? model_->StatusText()
          : QString(" Showing %1 of %2").arg(proxy_->rowCount()).arg(model_->rowCount());
  if (label->text() != text) {
    label->setText(text);
  }
}

QLabel* StatusLineLabel(QStatusBar* statusBar) {
  if (auto* label = statusBar->findChild<QLabel*>("StatusLine")) {
    return label;
  }
  auto* label = new QLabel(statusBar);
  label->setObjectName("StatusLine");
  // A long status text must not hold the window wider than the table's fit.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  statusBar->addPermanentWidget(label, 1);
  return label;
}

}  // namespace lanspotter
