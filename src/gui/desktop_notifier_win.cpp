#include "gui/desktop_notifier.h"

namespace lanspotter {

// Windows has no notification service on a bus: the notice is the tray icon's balloon, which
// Windows 10 and 11 show as a toast.
void DesktopNotifier::Send(const QString& text) {
  SendToTray(text);
}

}  // namespace lanspotter
