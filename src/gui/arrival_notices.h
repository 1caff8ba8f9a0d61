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
// feed, so that switching them on tells only what changes from then on.
class ArrivalNotices : public QObject {
  Q_OBJECT

 public:
  ArrivalNotices(DeviceRegistry& registry, DesktopNotifier* notifier, QObject* parent = nullptr);
  ~ArrivalNotices() override;

  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  void TakeChanges();

  DeviceRegistry& registry_;
  DesktopNotifier* notifier_;
  bool enabled_ = false;
  ArrivalWatch watch_;
  SubscriberId subscription_ = 0;
  // Shared with the registry's notification, which runs on the listener thread and may come
  // while this object goes: it is unset first, and a late notification is then dropped.
  struct HandOff;
  std::shared_ptr<HandOff> handOff_;
};

}  // namespace lanspotter
