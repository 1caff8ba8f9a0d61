#pragma once

#include <QObject>
#include <QString>
#include <chrono>

#include "discovery/device_notices.h"

class QSystemTrayIcon;
class QTimer;

namespace lanspotter {

// Tells the desktop when devices appear or fall silent: on Linux a freedesktop notification
// over the session bus, or a tray icon's message where no notification service answers but
// there is a tray; on Windows the tray icon's balloon. At most one notice per ten seconds; what
// comes sooner is folded into the next.
class DesktopNotifier : public QObject {
  Q_OBJECT

 public:
  explicit DesktopNotifier(QObject* parent = nullptr);

  void NotifyDeviceChanges(const std::vector<DeviceRecord>& appeared,
                           const std::vector<DeviceRecord>& fellSilent);

 signals:
  // A notice went out (to the service or the tray); for whoever waits on it.
  void Sent(const QString& text);

 private:
  void SendDue();
  void Send(const QString& text);
  void SendToTray(const QString& text);
  std::int64_t NowMs() const;

  NoticeThrottle throttle_;
  QTimer* due_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace lanspotter
