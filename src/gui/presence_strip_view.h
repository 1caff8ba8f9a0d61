#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "fleet/presence_strip.h"

namespace lanspotter {

// The colour of an hour's state, told apart on light and dark palettes alike.
QColor PresenceColour(HourPresence presence);

// A device's last hours as a row of cells, oldest on the left, one colour per state; each cell's
// tooltip names its hour (local time) and its state, and the accessible description sums them up.
class PresenceStripView : public QWidget {
  Q_OBJECT

 public:
  explicit PresenceStripView(QWidget* parent = nullptr);

  // The strip of PresenceStrip, up to `nowUtc`.
  void SetStrip(std::vector<HourPresence> strip, std::int64_t nowUtc);
  // The hour's cell at `x` in the widget, -1 outside the cells.
  int HourAt(int x) const;
  // "Tue 18 Dec 13:00–14:00: answering" (local time; the last hour ends now).
  QString HourText(int hour) const;
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<HourPresence> strip_;
  std::int64_t nowUtc_ = 0;
};

}  // namespace lanspotter
