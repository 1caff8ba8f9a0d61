#include "gui/history_dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "diag/local_time.h"
#include "fleet/device_history.h"
#include "fleet/event_details.h"
#include "gui/device_table_model.h"
#include "gui/dialog_button.h"
#include "gui/dialog_frame.h"
#include "gui/presence_strip_view.h"
#include "gui/window_placement.h"

namespace lanspotter {

namespace {

QWidget* Legend(QWidget* parent) {
  auto* legend = new QWidget(parent);
  legend->setObjectName("stripLegend");
  auto* row = new QHBoxLayout(legend);
  row->setContentsMargins(0, 0, 0, 0);
  for (HourPresence p : {HourPresence::Answering, HourPresence::Partly, HourPresence::Silent,
                         HourPresence::Unknown}) {
    auto* swatch = new QLabel(legend);
    swatch->setFixedSize(DesignPixels(12), DesignPixels(12));
    swatch->setStyleSheet("background-color: " + PresenceColour(p).name());
    row->addWidget(swatch);
    row->addWidget(new QLabel(QString::fromUtf8(PresenceName(p).data()), legend));
    row->addSpacing(DesignPixels(10));
  }
  row->addStretch(1);
  return legend;
}

}  // namespace

HistoryDialog::HistoryDialog(QWidget* parent, const DeviceRecord& device,
                             const std::string& historyFile, std::int64_t nowUtc)
    : QDialog(parent, kDialogWindowFlags) {
  setObjectName("historyDialog");
  const QString name = device.Hostname.empty()
                           ? ShownText(device.IPAddress)
                           : ShownText(device.Hostname) + " (" + ShownText(device.IPAddress) + ")";
  setWindowTitle("LanSpotter: History of " + name);
  const int margin = DesignPixels(10);
  if (nowUtc == 0) {
    nowUtc = UtcClockSeconds();
  }

  note_ = new QLabel(this);
  note_->setObjectName("historyNote");
  note_->setWordWrap(true);
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* stripCaption = new QLabel("Last seven days (one cell per hour, oldest on the left):", this);
  stripCaption->setObjectName("stripCaption");
  strip_ = new PresenceStripView(this);
  stripCaption->setBuddy(strip_);

  events_ = new QTreeWidget(this);
  events_->setObjectName("historyEvents");
  events_->setAccessibleName("Events, newest first");
  events_->setRootIsDecorated(false);
  events_->setUniformRowHeights(true);
  events_->setHeaderLabels({"Time", "Event", "IP-Address", "Details"});

  DeviceHistory history;
  if (historyFile.empty()) {
    history.error =
        "No history is kept: switch it on in Settings (\u201cKeep a history of the "
        "devices\u201d).";
  } else {
    history = ReadDeviceHistory(historyFile, HistoryKey(device), nowUtc);
    if (!history.error.empty()) {
      history.error = "The history cannot be read: " + historyFile + ": " + history.error;
    } else if (history.events.empty()) {
      note_->setText("No events of this device in the history yet.");
    }
  }
  if (!history.error.empty()) {
    note_->setText(ShownText(history.error));
    stripCaption->hide();
    strip_->hide();
    events_->hide();
  } else {
    strip_->SetStrip(history.strip, nowUtc);
    for (const FleetEvent& e : history.events) {
      auto* item = new QTreeWidgetItem(events_);
      item->setText(0, QDateTime::fromSecsSinceEpoch(e.timeUtc).toLocalTime().toString(
                           "yyyy-MM-dd HH:mm:ss"));
      item->setText(1, QString::fromUtf8(EventName(e.kind).data()));
      item->setText(2, ShownText(e.ip));
      item->setText(3, ShownText(EventDetails(e)));
      item->setToolTip(3, item->text(3));
    }
    events_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    events_->header()->setStretchLastSection(true);
  }
  note_->setVisible(!note_->text().isEmpty());

  auto* close = DialogButton("closeButton", "Close", this);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  bar->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(margin);
  layout->addWidget(note_);
  layout->addWidget(stripCaption);
  layout->addWidget(strip_);
  if (!strip_->isHidden()) {
    layout->addWidget(Legend(this));
  }
  layout->addWidget(events_, 1);
  if (!history.error.empty()) {
    layout->addStretch(1);
  }
  layout->addLayout(bar);
  resize(DesignPixels(760), DesignPixels(history.error.empty() ? 480 : 160));
}

}  // namespace lanspotter
