#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <array>
#include <memory>

#include "config/settings.h"
#include "discovery/device_columns.h"
#include "discovery/device_feed.h"
#include "discovery/receiver.h"

class QLabel;
class QStatusBar;
class QTimer;

namespace lanspotter {

class DeviceSortProxy;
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

  // `registry` must outlive the table.
  DeviceTable(DeviceRegistry& registry, DeviceView* view, QStatusBar* statusBar,
              QObject* parent = nullptr);
  ~DeviceTable() override;

  DeviceView* View() const { return view_; }
  DeviceTableModel* Model() const { return model_; }
  DeviceSortProxy* Proxy() const { return proxy_; }

  // The options the table follows: its optional columns (at the next BuildColumns) and the
  // auto width.
  void UseSettings(const Settings& settings) { settings_ = settings; }
  // Lays out the columns the settings ask for, unsorted, and shows the registry as it is now.
  void BuildColumns();
  // Shows the changes pending now, whatever the rhythm.
  void Refresh();
  void FitColumnsToCaptions();
  void FitColumnsToContent();
  // Shows only the rows that contain `text` (see DeviceSortProxy); empty shows all.
  void SetFilter(const QString& text);

 private:
  // The registry has news: shown now, or when a second has passed since the last refresh.
  void ChangesPending();
  void Subscribe();
  void UpdateStatusLine();
  // A column the user resized keeps that width; a resize made by a fit is the program's own.
  void SectionResized(int column);
  // The fitted width of a column, or the width the user gave it.
  int KeptOrFitted(int column, int fitted) const;

  DeviceRegistry& registry_;
  Settings settings_;
  DeviceView* view_;
  QStatusBar* statusBar_;
  DeviceTableModel* model_;
  DeviceSortProxy* proxy_;
  QTimer* pendingTimer_;
  QElapsedTimer sinceRefresh_;
  SubscriberId subscription_ = 0;
  // Set while the program sizes the columns itself.
  bool fitting_ = false;
  // Per field: sized by the user's hand, and no longer fitted.
  std::array<bool, kDeviceFieldCount> userSized_{};
  // Shared with the registry's notification, which runs on the listener thread and may come
  // while the table goes: the table is unset first, and a late notification is then dropped.
  struct HandOff;
  std::shared_ptr<HandOff> handOff_;
};

// The status bar's text. It lives in a permanent label, which menu status tips do not wipe.
QLabel* StatusLineLabel(QStatusBar* statusBar);

}  // namespace lanspotter
