#include "gui/single_window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace lanspotter {

namespace {

constexpr int kAnswerWaitMs = 2000;
constexpr char kShowRequest[] = "show\n";

}  // namespace

QString SingleWindowName() {
  const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
  // Another display is another desktop session, with a window of its own.
  const QString display =
      qEnvironmentVariable("WAYLAND_DISPLAY") + "|" + qEnvironmentVariable("DISPLAY");
  const QByteArray key = (user + "|" + QDir::homePath() + "|" + display).toUtf8();
  const QString name =
      "lanspotter-" +
      QString::fromLatin1(
          QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
#ifdef Q_OS_WIN
  return name;
#else
  // The session's own runtime folder rather than the shared temporary one: X servers in other
  // network namespaces may use the same display number, and a socket there is this session's.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
#endif
}

SingleWindow::SingleWindow(QObject* parent)
    : QObject(parent), name_(SingleWindowName()), server_(new QLocalServer(this)) {
  // Only this user's starts may reach the window.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* later = server_->nextPendingConnection()) {
      connect(later, &QLocalSocket::readyRead, this, [this, later] {
        if (later->readAll().startsWith("show")) {
          emit showRequested();
        }
        later->disconnectFromServer();
      });
      connect(later, &QLocalSocket::disconnected, later, &QObject::deleteLater);
    }
  });
}

SingleWindow::Start SingleWindow::Claim() {
  // Asked first: a listen with the user-only option replaces a name in use rather than fail.
  if (AskRunningWindow()) {
    return Start::AlreadyRunning;
  }
  // Nobody answers: a name left behind by a window that did not end cleanly goes.
  if (!server_->listen(name_)) {
    QLocalServer::removeServer(name_);
    server_->listen(name_);
  }
  return Start::First;
}

bool SingleWindow::AskRunningWindow() const {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kAnswerWaitMs)) {
    return false;
  }
  socket.write(kShowRequest);
  return socket.waitForBytesWritten(kAnswerWaitMs);
}

}  // namespace lanspotter
