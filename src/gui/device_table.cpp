#include "gui/device_table.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QSizePolicy>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <mutex>

#include "diag/event_log.h"
#include "discovery/receiver.h"
#include "gui/column_fit.h"
#include "gui/device_sort_proxy.h"
#include "gui/device_table_model.h"
#include "gui/device_view.h"
#include "gui/window_placement.h"

namespace lanspotter {

// The settings file names the table's fields in the order of DeviceField.
static_assert(kTableFieldCount == kDeviceFieldCount);

namespace {

std::size_t Index(DeviceField field) {
  return static_cast<std::size_t>(field);
}

}  // namespace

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
      sliceTimer_(new QTimer(this)),
      handOff_(std::make_shared<HandOff>()) {
  handOff_->table = this;
  model_->SetClock([&registry] { return registry.Now(); });
  SetLayout({});
  model_->SetColumns(DeviceColumns(true, true));
  view_->setModel(proxy_);
  // No column is sorted until a header is clicked.
  view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->setSortingEnabled(true);
  connect(view_->header(), &QHeaderView::sectionResized, this,
          [this](int column, int, int) { SectionResized(column); });
  connect(view_->header(), &QHeaderView::sectionMoved, this, [this] { SectionMoved(); });
  pendingTimer_->setObjectName("pendingRefreshTimer");
  pendingTimer_->setSingleShot(true);
  connect(pendingTimer_, &QTimer::timeout, this, &DeviceTable::Refresh);
  sliceTimer_->setObjectName("sliceTimer");
  sliceTimer_->setSingleShot(true);
  sliceTimer_->setInterval(0);
  connect(sliceTimer_, &QTimer::timeout, this, &DeviceTable::ShowNextSlice);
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
  // The new subscription's first batch is the registry as it is: what waited is part of it.
  slices_.clear();
  sliceTimer_->stop();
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
  userWidths_[Index(model_->Columns().FieldAt(column))] = header->sectionSize(column);
}

int DeviceTable::KeptOrFitted(int column, int fitted) const {
  const int kept = userWidths_[Index(model_->Columns().FieldAt(column))];
  return kept > 0 ? kept : fitted;
}

void DeviceTable::SetLayout(const TableLayout& layout) {
  for (std::size_t field = 0; field < kDeviceFieldCount; ++field) {
    userWidths_[field] = layout.Widths[field];
  }
  // An order is every field once; anything else leaves the fields in their own order.
  std::vector<int> own(kDeviceFieldCount);
  for (std::size_t field = 0; field < kDeviceFieldCount; ++field) {
    own[field] = static_cast<int>(field);
  }
  const bool isOrder = layout.Order.size() == kDeviceFieldCount &&
                       std::is_permutation(layout.Order.begin(), layout.Order.end(), own.begin());
  order_.clear();
  for (int field : isOrder ? layout.Order : own) {
    order_.push_back(static_cast<DeviceField>(field));
  }
  startSortField_ = layout.SortField;
  startSortDescending_ = layout.SortDescending;
  lastSeen_ = layout.LastSeen;
  for (std::size_t field = 0; field < kDeviceFieldCount; ++field) {
    hidden_[field] = layout.Hidden[field] && MayHideField(static_cast<int>(field));
  }
}

TableLayout DeviceTable::Layout() const {
  TableLayout layout;
  layout.Widths = userWidths_;
  for (DeviceField field : order_) {
    layout.Order.push_back(static_cast<int>(field));
  }
  const QHeaderView* header = view_->header();
  const int sorted = header->sortIndicatorSection();
  if (sorted >= 0 && sorted < model_->columnCount()) {
    layout.SortField = static_cast<int>(model_->Columns().FieldAt(sorted));
    layout.SortDescending = header->sortIndicatorOrder() == Qt::DescendingOrder;
  }
  layout.LastSeen = lastSeen_;
  layout.Hidden = hidden_;
  return layout;
}

DeviceColumns DeviceTable::WantedColumns() const {
  return DeviceColumns(settings_.showUptime, settings_.showTemperature, lastSeen_);
}

std::vector<DeviceField> DeviceTable::ShownOrder() const {
  const QHeaderView* header = view_->header();
  std::vector<DeviceField> shown;
  for (int visual = 0; visual < header->count(); ++visual) {
    shown.push_back(model_->Columns().FieldAt(header->logicalIndex(visual)));
  }
  return shown;
}

void DeviceTable::SectionMoved() {
  if (fitting_) {
    return;
  }
  // The slots of the shown fields take them in their new order; hidden fields stay put.
  const std::vector<DeviceField> shown = ShownOrder();
  auto next = shown.begin();
  for (DeviceField& field : order_) {
    if (model_->Columns().Shows(field) && next != shown.end()) {
      field = *next++;
    }
  }
}

void DeviceTable::ArrangeColumns() {
  QHeaderView* header = view_->header();
  const bool wasFitting = fitting_;
  fitting_ = true;
  int visual = 0;
  for (DeviceField field : order_) {
    const int column = model_->Columns().ColumnOf(field);
    if (column < 0) {
      continue;
    }
    if (header->visualIndex(column) != visual) {
      header->moveSection(header->visualIndex(column), visual);
    }
    ++visual;
  }
  for (int column = 0; column < model_->columnCount(); ++column) {
    const std::size_t field = Index(model_->Columns().FieldAt(column));
    if (header->isSectionHidden(column) != hidden_[field]) {
      header->setSectionHidden(column, hidden_[field]);
    }
    if (userWidths_[field] > 0 && !hidden_[field]) {
      header->resizeSection(column, userWidths_[field]);
    }
  }
  fitting_ = wasFitting;
}

void DeviceTable::BuildColumns() {
  fitting_ = true;
  // No column is sorted: the next click on any header starts ascending.
  view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  model_->SetColumns(WantedColumns());
  for (int column = 0; column < model_->columnCount(); ++column) {
    view_->header()->resizeSection(column, kDefaultColumnWidth);
  }
  ArrangeColumns();
  fitting_ = false;
  if (startSortField_ >= 0) {
    const int column = model_->Columns().ColumnOf(static_cast<DeviceField>(startSortField_));
    if (column >= 0) {
      view_->sortByColumn(column, startSortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
  }
  FitColumnsToCaptions();
  // A new subscription starts with the registry as it is.
  Subscribe();
  Refresh();
}

void DeviceTable::UpdateColumns() {
  const DeviceColumns wanted = WantedColumns();
  if (wanted == model_->Columns()) {
    return;
  }
  fitting_ = true;
  model_->ChangeColumns(wanted);
  // A selected row is whole again: a new column's cell was never selected.
  QItemSelectionModel* selection = view_->selectionModel();
  selection->select(selection->selection(),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ArrangeColumns();
  fitting_ = false;
  FitColumnsToContent();
  // The new subscription's first batch fills a new column in the rows as they are.
  Subscribe();
  Refresh();
  emit ColumnsChanged();
}

void DeviceTable::ShowColumn(DeviceField field, bool shown) {
  switch (field) {
    case DeviceField::Uptime:
      settings_.showUptime = shown;
      break;
    case DeviceField::Temperature:
      settings_.showTemperature = shown;
      break;
    case DeviceField::LastSeen:
      lastSeen_ = shown;
      break;
    default:
      if (MayHideField(static_cast<int>(field)) && hidden_[Index(field)] == shown) {
        hidden_[Index(field)] = !shown;
        ArrangeColumns();
        FitColumnsToContent();
      }
      return;
  }
  UpdateColumns();
}

bool DeviceTable::ShowsColumn(DeviceField field) const {
  return model_->Columns().Shows(field) && !hidden_[Index(field)];
}

bool DeviceTable::IsOwnWidth(int width) const {
  // Once the window is framed, a width set before counts without the frame.
  const QMargins frame = FrameMargins(view_->window());
  return std::any_of(ownWidths_.begin(), ownWidths_.end(), [&](int own) {
    return width == own || width == own - frame.left() - frame.right();
  });
}

void DeviceTable::FitWindow(int sum) {
  QWidget* window = view_->window();
  // A width the program did not give the window since its last fit is the user's. The first
  // fit follows the stored placement, which is the program's too.
  const bool normal =
      !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
  if (fittedOnce_ && normal && !IsOwnWidth(window->width())) {
    windowSizedByUser_ = true;
  }
  if (windowSizedByUser_) {
    return;
  }
  fittedOnce_ = true;
  SetOuterWidth(window, sum + kTextPadding);
  // A maximised window comes back to its normal width, which is among those kept here.
  if (normal) {
    ownWidths_[nextOwnWidth_] = window->width();
    nextOwnWidth_ = (nextOwnWidth_ + 1) % ownWidths_.size();
  }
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
  if (batch.Reset) {
    // The registry as it is now: what waited is part of it.
    slices_.clear();
    sliceTimer_->stop();
    Show(std::move(batch));
    return;
  }
  for (std::size_t first = 0; first < batch.Changes.size(); first += kChangesPerSlice) {
    const std::size_t last = std::min(batch.Changes.size(), first + kChangesPerSlice);
    slices_.emplace_back(std::make_move_iterator(batch.Changes.begin() + first),
                         std::make_move_iterator(batch.Changes.begin() + last));
  }
  ShowNextSlice();
}

void DeviceTable::ShowNextSlice() {
  if (slices_.empty()) {
    return;
  }
  DeviceChangeBatch slice;
  slice.Changes = std::move(slices_.front());
  slices_.pop_front();
  Show(std::move(slice));
  if (!slices_.empty()) {
    sliceTimer_->start();
  }
}

void DeviceTable::Show(DeviceChangeBatch batch) {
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
  if (model_->SilentCount() != silentCount_) {
    silentCount_ = model_->SilentCount();
    emit silentCountChanged(silentCount_);
  }
}

void DeviceTable::FitColumnsToCaptions() {
  if (!settings_.autoWidth) {
    return;
  }
  int sum = 0;
  QHeaderView* header = view_->header();
  fitting_ = true;
  for (int column = 0; column < model_->columnCount(); ++column) {
    if (header->isSectionHidden(column)) {
      continue;
    }
    const int width = KeptOrFitted(column, CaptionWidth(header, column));
    header->resizeSection(column, width);
    // The stretched last column reports the stretch, not the fit; count what was set.
    sum += width;
  }
  FitWindow(sum);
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
    if (header->isSectionHidden(column)) {
      continue;
    }
    const int width = KeptOrFitted(column, std::max(std::min(model_->WidestCell(column), widest),
                                                    CaptionWidth(header, column)));
    header->resizeSection(column, width);
    sum += width;
  }
  FitWindow(sum);
  fitting_ = false;
}

void DeviceTable::SetFilter(const QString& text) {
  proxy_->SetFilterText(text);
  UpdateStatusLine();
}

void DeviceTable::ShowStates(DeviceSortProxy::States states) {
  proxy_->SetShownStates(states);
  UpdateStatusLine();
}

void DeviceTable::UpdateStatusLine() {
  QLabel* label = StatusLineLabel(statusBar_);
  const QString text =
      !proxy_->Filtered()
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
