#pragma once

#include <QWidget>

class QCheckBox;
class QListView;

namespace lanspotter {

class EventLogModel;

// The debug console: the event log as coloured rows, "dump" and "auto scroll".
class TForm_Debug : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_Debug(QWidget* mainWindow);

  // Shows the console (placed anew when it was hidden) and brings it to the front.
  void ShowConsole();

  int LastHintIndex() const { return LastHintIndex_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void ListBoxMouseMove(const QPoint& position, const QPoint& globalPosition);
  void ScrollToNewest();

  EventLogModel* model_ = nullptr;
  QListView* ListBox = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  int LastHintIndex_ = -1;
};

}  // namespace lanspotter
