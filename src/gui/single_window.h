#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace lanspotter {

// One window per user and desktop session: the first start listens on a local socket whose
// name comes from the user and the display; a later start reaches it, asks the running window
// to come to the front, and ends.
class SingleWindow : public QObject {
  Q_OBJECT

 public:
  enum class Start { First, AlreadyRunning };

  explicit SingleWindow(QObject* parent = nullptr);

  // Listens for later starts, or asks the window that already does to come to the front.
  Start Claim();

 signals:
  // A later start asked this window to come to the front.
  void showRequested();

 private:
  bool AskRunningWindow() const;

  QString name_;
  QLocalServer* server_;
};

// The local socket's name: the same for every start of this user on this display, and nothing
// in it that the file system or a pipe name could misread. Outside Windows, a path in the
// session's runtime folder.
QString SingleWindowName();

}  // namespace lanspotter
