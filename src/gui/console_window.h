#pragma once

#include <QWidget>

class QCheckBox;
class QListView;

namespace lanspotter {

class DeviceRegistry;
class EventLogModel;

// The debug console: the event log as coloured rows, "dump" and "auto scroll".
class ConsoleWindow : public QWidget {
  Q_OBJECT

 public:
  // `registry` (dumped on request) must outlive the console.
  ConsoleWindow(QWidget* mainWindow, const DeviceRegistry& registry);

  // Shows the console (placed anew when it was hidden) and brings it to the front.
  void ShowConsole();

  int LastHintIndex() const { return lastHintIndex_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceOnScreen();
  void ShowRowHint(const QPoint& position, const QPoint& globalPosition);
  void ScrollToNewest();

  EventLogModel* model_ = nullptr;
  QListView* eventList_ = nullptr;
  QCheckBox* autoScroll_ = nullptr;
  int lastHintIndex_ = -1;
};

}  // namespace lanspotter
