#include "gui/presence_strip_view.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "fleet/device_history.h"
#include "gui/window_placement.h"

namespace lanspotter {

namespace {

QString LocalTime(std::int64_t utc, const QString& format) {
  return QDateTime::fromSecsSinceEpoch(utc).toLocalTime().toString(format);
}

}  // namespace

QColor PresenceColour(HourPresence presence) {
  // Middle tones: dark enough on white, light enough on a dark base; silent and answering also
  // differ in lightness, for those who do not tell red from green.
  switch (presence) {
    case HourPresence::Answering:
      return QColor(0x2e, 0xa0, 0x4f);
    case HourPresence::Silent:
      return QColor(0xd0, 0x3a, 0x3a);
    case HourPresence::Partly:
      return QColor(0xe8, 0xa8, 0x20);
    case HourPresence::Unknown:
      break;
  }
  return QColor(0x8c, 0x8c, 0x8c);
}

PresenceStripView::PresenceStripView(QWidget* parent) : QWidget(parent) {
  setObjectName("presenceStrip");
  setAccessibleName("Last seven days, one cell per hour");
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PresenceStripView::SetStrip(std::vector<HourPresence> strip, std::int64_t nowUtc) {
  strip_ = std::move(strip);
  nowUtc_ = nowUtc;
  setAccessibleDescription(strip_.empty() ? QString("No hours known")
                                          : "Hours of the last seven days: " +
                                                QString::fromStdString(StripSummary(strip_)));
  update();
}

int PresenceStripView::HourAt(int x) const {
  if (strip_.empty() || x < 0 || x >= width()) {
    return -1;
  }
  return static_cast<int>(static_cast<std::int64_t>(x) * static_cast<std::int64_t>(strip_.size()) /
                          width());
}

QString PresenceStripView::HourText(int hour) const {
  const auto index = static_cast<std::size_t>(hour);
  const int hours = static_cast<int>(strip_.size());
  const std::int64_t start = StripHourStart(nowUtc_, index, hours);
  const bool last = hour + 1 == hours;
  const QString end =
      last ? LocalTime(nowUtc_, "HH:mm") + " (now)" : LocalTime(start + 3600, "HH:mm");
  return LocalTime(start, "ddd d MMM HH:mm") + QString::fromUtf8("\u2013") + end + ": " +
         QString::fromUtf8(PresenceName(strip_[index]).data(),
                           static_cast<qsizetype>(PresenceName(strip_[index]).size()));
}

QSize PresenceStripView::sizeHint() const {
  return {DesignPixels(4) * kStripHours, DesignPixels(28)};
}

bool PresenceStripView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int hour = HourAt(help->pos().x());
    if (hour >= 0) {
      QToolTip::showText(help->globalPos(), HourText(hour), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void PresenceStripView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto count = static_cast<std::int64_t>(strip_.size());
  for (std::int64_t i = 0; i < count; ++i) {
    const int left = static_cast<int>(i * width() / count);
    const int right = static_cast<int>((i + 1) * width() / count);
    painter.fillRect(left, 0, std::max(1, right - left), height(),
                     PresenceColour(strip_[static_cast<std::size_t>(i)]));
  }
  // Day marks every 24 hours from the right, in the palette's text colour.
  QColor mark = palette().color(QPalette::WindowText);
  painter.setPen(mark);
  for (std::int64_t i = count - 24; i > 0; i -= 24) {
    const int x = static_cast<int>(i * width() / count);
    painter.drawLine(x, 0, x, height() - 1);
  }
}

}  // namespace lanspotter
