#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "discovery/detection.h"
#include "gui/desktop_notifier.h"
#include "support/process.h"
#include "window_fixture.h"

namespace lanspotter::test {

// A desktop's notification service as far as the program uses it: it says what it can and
// keeps what it is asked to show.
class NotificationServer : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList capabilities{"body"};
  QStringList summaries;
  QStringList bodies;

 public slots:
  QStringList GetCapabilities() { return capabilities; }
  uint Notify(const QString& /*app*/, uint /*replaces*/, const QString& /*icon*/,
              const QString& summary, const QString& body, const QStringList& /*actions*/,
              const QVariantMap& /*hints*/, int /*timeout*/) {
    summaries << summary;
    bodies << body;
    return static_cast<uint>(bodies.size());
  }
};

namespace {

// A session bus of the test's own (dbus-daemon) that the program finds through the
// environment, with the notification service on a connection of its own.
class SessionBus {
 public:
  SessionBus() : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address"}) {
    if (!daemon_.WaitForOutput("\n", std::chrono::seconds(10))) {
      return;
    }
    address_ = daemon_.Stdout().substr(0, daemon_.Stdout().find('\n'));
    // Read once, at the program's first use of the session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    QDBusConnection service =
        QDBusConnection::connectToBus(QString::fromStdString(address_), "notification-service");
    registered_ = service.registerObject("/org/freedesktop/Notifications", &server,
                                         QDBusConnection::ExportAllSlots) &&
                  service.registerService("org.freedesktop.Notifications");
  }
  ~SessionBus() {
    QDBusConnection::disconnectFromBus("notification-service");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  bool Ready() const { return registered_; }
  // Waits until the service has been asked `count` notices in all.
  bool WaitForNotices(qsizetype count) const {
    return QTest::qWaitFor([this, count] { return server.bodies.size() >= count; });
  }

  NotificationServer server;

 private:
  ChildProcess daemon_;
  std::string address_;
  bool registered_ = false;
};

class Notifications : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (!IsSkipped()) {
      ASSERT_TRUE(bus_.Ready()) << "no session bus of the test's own";
    }
  }
  SessionBus bus_;
};

// What the service is given, by what it says it can show.
TEST_F(Notifications, TheServiceGetsTheNoticeAsTextOrEscapedMarkup) {
  const std::vector<DeviceRecord> hostile{Device("10.77.0.21", "RX-300", "<b>rx</b>&roof")};
  const struct {
    QStringList capabilities;
    std::vector<DeviceRecord> appeared;
    std::vector<DeviceRecord> fellSilent;
    QString body;
  } cases[] = {
      {{"body"}, hostile, {}, "RX-300 <b>rx</b>&roof (10.77.0.21) appeared"},
      {{"body", "body-markup"},
       hostile,
       {},
       "RX-300 &lt;b&gt;rx&lt;/b&gt;&amp;roof (10.77.0.21) appeared"},
      {{"body"},
       {Device("10.77.0.1"), Device("10.77.0.2"), Device("10.77.0.3")},
       {Device("10.77.0.9", "RX-10", "rx-cellar")},
       "3 devices appeared\nRX-10 rx-cellar (10.77.0.9) fell silent"},
  };
  for (const auto& c : cases) {
    bus_.server.capabilities = c.capabilities;
    const qsizetype before = bus_.server.bodies.size();
    // A notifier of its own per case: each is the first notice, not one held back.
    DesktopNotifier notifier;
    notifier.NotifyDeviceChanges(c.appeared, c.fellSilent);
    ASSERT_TRUE(bus_.WaitForNotices(before + 1)) << c.body.toStdString();
    EXPECT_EQ(bus_.server.bodies.back(), c.body);
    EXPECT_EQ(bus_.server.summaries.back(), "LanSpotter");
  }
}

// A second change within ten seconds waits; nothing more reaches the service meanwhile.
TEST_F(Notifications, ASecondChangeSoonAfterIsHeldBack) {
  DesktopNotifier notifier;
  QSignalSpy sent(&notifier, &DesktopNotifier::Sent);
  notifier.NotifyDeviceChanges({Device("10.77.0.1", "RX-300", "rx-a")}, {});
  ASSERT_TRUE(bus_.WaitForNotices(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return sent.count() == 1; }));
  notifier.NotifyDeviceChanges({Device("10.77.0.2", "RX-300", "rx-b")}, {});
  // A notice sent now would have asked the service first; one round trip to it shows none did.
  bus_.server.capabilities = {"body"};
  DesktopNotifier other;
  other.NotifyDeviceChanges({Device("10.77.0.3", "RX-300", "rx-c")}, {});
  ASSERT_TRUE(bus_.WaitForNotices(2));
  EXPECT_EQ(bus_.server.bodies,
            QStringList({"RX-300 rx-a (10.77.0.1) appeared", "RX-300 rx-c (10.77.0.3) appeared"}));
  EXPECT_EQ(sent.count(), 1);
}

// The window with the option on tells the desktop of a device that answers. The first detection
// after a start or a rescan finds the whole LAN at once: that is no news.
TEST_F(Notifications, TheWindowTellsOfANewDeviceButNotOfTheFirstDetection) {
  const struct {
    const char* after;
    std::vector<Qt::Key> keys;  // before the hushed detection's replies
  } cases[] = {{"a start", {}}, {"F6", {Qt::Key_F5, Qt::Key_F6, Qt::Key_F5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    windows_.reset();
    StartAfresh();
    Start("[gui]\nNotify=1\n");
    for (const Qt::Key key : c.keys) {
      Press(key);
    }
    const qsizetype before = bus_.server.bodies.size();
    for (const char* address : {"10.77.0.1", "10.77.0.2", "10.77.0.3"}) {
      Registry().MergeReceiver(Device(address, "RX-10", "rx-lan"));
    }
    QCoreApplication::sendPostedEvents();
    Press(Qt::Key_F5);
    Registry().MergeReceiver(Device("10.77.0.21", "RX-300", "rx-roof"));
    ASSERT_TRUE(bus_.WaitForNotices(before + 1));
    EXPECT_EQ(bus_.server.bodies.mid(before),
              QStringList({"RX-300 rx-roof (10.77.0.21) appeared"}));
  }
}

std::atomic<std::int64_t> gClock{1'700'000'000};
std::int64_t Clock() {
  return gClock.load();
}

// A device that stops answering is told as fallen silent at the detection that finds it so,
// whether the window drops it or keeps it marked. Notices switched on later tell only what
// changes from then on: the device's arrival before is not told.
TEST_F(Notifications, TheWindowTellsOfADeviceThatFallsSilent) {
  const struct {
    const char* keepSilent;
    QString status;  // after the detection
  } cases[] = {
      {"0", " Total: 0"},
      {"1", " Total: 1, 1 silent   RX-300: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keepSilent);
    windows_.reset();
    StartAfresh();
    gClock = 1'700'000'000;
    Engine().SetClock(&Clock);
    Start(std::string("[table]\nKeepSilent=") + c.keepSilent + "\n");
    Registry().MergeReceiver(Device("10.77.0.21", "RX-300", "rx-roof"));
    // Heard in a second round too: only such a device is kept silent.
    Registry().StartPingRound();
    Registry().MergeReceiver(Device("10.77.0.21", "RX-300", "rx-roof"));
    // The feed's news of the arrival is taken while notices are off.
    QCoreApplication::sendPostedEvents();
    Settings settings = Window()->CurrentSettings();
    settings.notify = true;
    Window()->ApplySettings(settings);
    const qsizetype before = bus_.server.bodies.size();

    gClock += kSilenceLimit + 1;
    Press(Qt::Key_F5);
    ASSERT_TRUE(bus_.WaitForNotices(before + 1));
    EXPECT_EQ(bus_.server.bodies.mid(before),
              QStringList({"RX-300 rx-roof (10.77.0.21) fell silent"}));
    QLabel* status = StatusLineLabel(Window()->StatusBar());
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == c.status; }))
        << status->text().toStdString();
  }
}

}  // namespace
}  // namespace lanspotter::test

#include "notification_test.moc"
