#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "discovery/device_record.h"

class QLabel;
class QTreeWidget;

namespace lanspotter {

class PresenceStripView;

// A device's history: its last seven days as a strip of hours and its events, newest first,
// read once when the dialog opens. `historyFile` empty: no history is kept, which it says.
class HistoryDialog : public QDialog {
  Q_OBJECT

 public:
  HistoryDialog(QWidget* parent, const DeviceRecord& device, const std::string& historyFile,
                std::int64_t nowUtc = 0);

 private:
  QLabel* note_ = nullptr;
  PresenceStripView* strip_ = nullptr;
  QTreeWidget* events_ = nullptr;
};

}  // namespace lanspotter
