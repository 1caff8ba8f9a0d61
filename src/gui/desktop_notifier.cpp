#include "gui/desktop_notifier.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "gui/device_table_model.h"

namespace lanspotter {

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent), due_(new QTimer(this)) {
  due_->setSingleShot(true);
  connect(due_, &QTimer::timeout, this, &DesktopNotifier::SendDue);
}

std::int64_t DesktopNotifier::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
}

void DesktopNotifier::NotifyDeviceChanges(const std::vector<DeviceRecord>& appeared,
                                          const std::vector<DeviceRecord>& fellSilent) {
  if (appeared.empty() && fellSilent.empty()) {
    return;
  }
  throttle_.Add({appeared, fellSilent});
  SendDue();
}

void DesktopNotifier::SendDue() {
  const std::int64_t now = NowMs();
  if (const std::optional<std::string> text = throttle_.Take(now)) {
    Send(ShownText(*text));
  }
  if (const std::optional<std::int64_t> due = throttle_.DueAt()) {
    due_->start(static_cast<int>(std::clamp<std::int64_t>(*due - now, 0, NoticeThrottle::kGapMs)));
  }
}

void DesktopNotifier::SendToTray(const QString& text) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    return;
  }
  if (tray_ == nullptr) {
    tray_ = new QSystemTrayIcon(QGuiApplication::windowIcon(), this);
    tray_->setToolTip("LanSpotter");
  }
  tray_->show();
  tray_->showMessage("LanSpotter", text, QSystemTrayIcon::Information);
  emit Sent(text);
}

}  // namespace lanspotter
