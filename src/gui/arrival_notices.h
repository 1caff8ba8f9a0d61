#pragma once

#include <QObject>
#include <memory>

#include "discovery/device_feed.h"
#include "discovery/device_notices.h"

namespace lanspotter {

class DesktopNotifier;

// Hands what the registry's change feed tells of devices appearing and falling silent to the
// desktop notifier while notices are on (CfgNotify). While they are off it only follows the
// feed, so that switching them on tells only what changes from then on.
class ArrivalNotices : public QObject {
  Q_OBJECT

 public:
  explicit ArrivalNotices(DesktopNotifier* notifier, QObject* parent = nullptr);
  ~ArrivalNotices() override;

 private:
  void TakeChanges();

  DesktopNotifier* notifier_;
  ArrivalWatch watch_;
  SubscriberId subscription_ = 0;
  // Shared with the registry's notification, which runs on the listener thread and may come
  // while this object goes: it is unset first, and a late notification is then dropped.
  struct HandOff;
  std::shared_ptr<HandOff> handOff_;
};

}  // namespace lanspotter
