#include "gui/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>

#include "gui/device_table_model.h"

namespace lanspotter {

namespace {

const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";

QDBusMessage Call(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

}  // namespace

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

void DesktopNotifier::Send(const QString& text) {
  // Asynchronous throughout: the window never waits for the bus, and a service in this very
  // process (as in the tests) can answer.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    SendToTray(text);
    return;
  }
  auto* capabilities = new QDBusPendingCallWatcher(bus.asyncCall(Call("GetCapabilities")), this);
  connect(capabilities, &QDBusPendingCallWatcher::finished, this,
          [this, text](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<QStringList> reply = *call;
            if (reply.isError()) {
              SendToTray(text);
              return;
            }
            // A service that reads markup would take a device's "<b>" for its own.
            const QString body =
                reply.value().contains("body-markup") ? text.toHtmlEscaped() : text;
            QDBusMessage notify = Call("Notify");
            notify << QString("LanSpotter") << 0u << QString("network-workgroup")
                   << QString("LanSpotter") << body << QStringList() << QVariantMap() << -1;
            QDBusConnection::sessionBus().asyncCall(notify);
            emit Sent(text);
          });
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
