#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "config/settings.h"
#include "config/table_layout.h"
#include "discovery/device_columns.h"
#include "discovery/device_feed.h"
#include "discovery/receiver.h"
#include "gui/device_sort_proxy.h"

class QLabel;
class QStatusBar;
class QTimer;

namespace lanspotter {

class DeviceTableModel;
class DeviceView;

// Column of the IP address, the row's key.
inline constexpr int kIpColumn = 1;

// The device table of a window: the view, its model over the registry's change feed, the
// sorting proxy between them, and the status line. Changes are shown at most once a second,
// the first after a quiet second at once.
class DeviceTable : public QObject {
  Q_OBJECT

 public:
  static constexpr int kRefreshIntervalMs = 1000;
  // A batch with more changes is shown in slices of this many, one per turn of the event loop:
  // a change of every row among tens of thousands must not hold the window for long.
  static constexpr std::size_t kChangesPerSlice = 4000;

  // `registry` must outlive the table.
  DeviceTable(DeviceRegistry& registry, DeviceView* view, QStatusBar* statusBar,
              QObject* parent = nullptr);
  ~DeviceTable() override;

  DeviceView* View() const { return view_; }
  DeviceTableModel* Model() const { return model_; }
  DeviceSortProxy* Proxy() const { return proxy_; }

  // The options the table follows: its optional columns (at the next BuildColumns or
  // UpdateColumns) and the auto width.
  void UseSettings(const Settings& settings) { settings_ = settings; }
  // The layout the next BuildColumns lays out: the user's widths, order, sort and Last Seen.
  void SetLayout(const TableLayout& layout);
  // What the user made of the table now, to be stored.
  TableLayout Layout() const;
  // Lays out the columns the settings ask for, in the layout set last (unsorted without one),
  // and shows the registry as it is now.
  void BuildColumns();
  // Adds and removes the optional columns as the settings ask now, keeping the rows, their
  // selection and scroll, the sort and the other columns' widths and order.
  void UpdateColumns();
  bool ShowsLastSeen() const { return lastSeen_; }
  // Shows or hides a column in place: the optional ones (Uptime, Temperature, Last Seen)
  // through their options, the others but the IP address (the row's key) in the header only,
  // so that copying and saving still find their cells.
  void ShowColumn(DeviceField field, bool shown);
  // Whether the user sees the column of `field`.
  bool ShowsColumn(DeviceField field) const;
  // Whether the user gave the window its width: auto width leaves it alone then.
  bool WindowSizedByUser() const { return windowSizedByUser_; }
  // Shows the changes pending now, whatever the rhythm; of a large batch, its first slice now
  // and the others in the next turns of the event loop.
  void Refresh();
  // Whether slices of a batch wait to be shown.
  bool SlicesPending() const { return !slices_.empty(); }
  void FitColumnsToCaptions();
  void FitColumnsToContent();
  // Shows only the rows that contain `text` (see DeviceSortProxy); empty shows all.
  void SetFilter(const QString& text);
  // Shows every device, or only the silent or only the answering ones.
  void ShowStates(DeviceSortProxy::States states);

 signals:
  // The count of devices kept silent in the table changed.
  void silentCountChanged(int count);
  // The optional columns changed, to the settings as they are now.
  void ColumnsChanged();

 private:
  // The registry has news: shown now, or when a second has passed since the last refresh.
  void ChangesPending();
  // Shows the next waiting slice, and asks for a turn for the one after.
  void ShowNextSlice();
  // Shows one batch (a slice of one, or a reset): the rows, the widths and the status line.
  void Show(DeviceChangeBatch batch);
  void Subscribe();
  void UpdateStatusLine();
  // A column the user resized keeps that width; a resize made by a fit is the program's own.
  void SectionResized(int column);
  // The fitted width of a column, or the width the user gave it.
  int KeptOrFitted(int column, int fitted) const;
  // The columns the settings ask for.
  DeviceColumns WantedColumns() const;
  // Gives the columns the user sized their widths, puts them in the user's order and hides
  // those the user hid.
  void ArrangeColumns();
  // A column the user moved: the shown fields take their new order among all fields.
  void SectionMoved();
  // Auto width: the window's width for columns `sum` wide, unless the user sized the window.
  void FitWindow(int sum);
  // Whether the window's width is one the program gave it lately.
  bool IsOwnWidth(int width) const;
  // The fields as the header shows them, left to right.
  std::vector<DeviceField> ShownOrder() const;

  DeviceRegistry& registry_;
  Settings settings_;
  DeviceView* view_;
  QStatusBar* statusBar_;
  DeviceTableModel* model_;
  DeviceSortProxy* proxy_;
  QTimer* pendingTimer_;
  QTimer* sliceTimer_;
  // The changes of batches taken but not yet shown, each slice from one batch only (a batch
  // names an address once).
  std::deque<std::vector<FeedChange>> slices_;
  QElapsedTimer sinceRefresh_;
  SubscriberId subscription_ = 0;
  int silentCount_ = 0;
  // Set while the program sizes the columns itself.
  bool fitting_ = false;
  // Per field: the width the user gave it by hand, no longer fitted; 0 while fitted.
  std::array<int, kDeviceFieldCount> userWidths_{};
  // Every field once, in the order the user wants them; a hidden field keeps its place.
  std::vector<DeviceField> order_;
  // The sort that BuildColumns sets up: a field's index, or -1 for none.
  int startSortField_ = -1;
  bool startSortDescending_ = false;
  bool lastSeen_ = false;
  // Per field: hidden by the user (only fields that MayHideField).
  std::array<bool, kDeviceFieldCount> hidden_{};
  bool windowSizedByUser_ = false;
  bool fittedOnce_ = false;
  // The window widths that the program itself set lately: a window system that reports one of
  // them late does not pass for the user.
  std::array<int, 4> ownWidths_{};
  std::size_t nextOwnWidth_ = 0;
  // Shared with the registry's notification, which runs on the listener thread and may come
  // while the table goes: the table is unset first, and a late notification is then dropped.
  struct HandOff;
  std::shared_ptr<HandOff> handOff_;
};

// The status bar's text. It lives in a permanent label, which menu status tips do not wipe.
QLabel* StatusLineLabel(QStatusBar* statusBar);

}  // namespace lanspotter
