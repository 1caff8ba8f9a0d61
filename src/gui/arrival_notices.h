#pragma once

#include <QObject>
#include <memory>

#include "discovery/device_feed.h"
#include "discovery/device_notices.h"
#include "discovery/receiver.h"

namespace lanspotter {

class DesktopNotifier;

// Hands what the registry's change feed tells of devices appearing and falling silent to the
// desktop notifier while notices are on (Settings::notify). While they are off it only follows the
// feed, so that switching them on tells only what changes from then on. A hushed detection
// (the first after a start or a rescan) is followed the same way.
class ArrivalNotices : public QObject {
  Q_OBJECT

 public:
  ArrivalNotices(DeviceRegistry& registry, DesktopNotifier* notifier, QObject* parent = nullptr);
  ~ArrivalNotices() override;

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // The next detection's news go untold: after a start or a rescan the whole LAN answers at
  // once, and that is no news.
  void HushNextDetection() { hushNext_ = true; }
  // A detection begins: what came before is told as it was due; what comes from now on is
  // told unless this detection is hushed.
  void DetectionStarting();

 private:
  void TakeChanges();

  DeviceRegistry& registry_;
  DesktopNotifier* notifier_;
  bool enabled_ = false;
  bool hushNext_ = false;
  bool hushed_ = false;
  ArrivalWatch watch_;
  SubscriberId subscription_ = 0;
  // Shared with the registry's notification, which runs on the listener thread and may come
  // while this object goes: it is unset first, and a late notification is then dropped.
  struct HandOff;
  std::shared_ptr<HandOff> handOff_;
};

}  // namespace lanspotter
