#include "gui/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace lanspotter {

namespace {

const QString kService = "org.freedesktop.Notifications";
const QString kPath = "/org/freedesktop/Notifications";

QDBusMessage Call(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kService, method);
}

}  // namespace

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

}  // namespace lanspotter
