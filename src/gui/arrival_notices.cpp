#include "gui/arrival_notices.h"

#include <mutex>

#include "discovery/receiver.h"
#include "gui/desktop_notifier.h"

namespace lanspotter {

struct ArrivalNotices::HandOff {
  std::mutex mutex;
  ArrivalNotices* notices = nullptr;
};

ArrivalNotices::ArrivalNotices(DeviceRegistry& registry, DesktopNotifier* notifier, QObject* parent)
    : QObject(parent),
      registry_(registry),
      notifier_(notifier),
      handOff_(std::make_shared<HandOff>()) {
  handOff_->notices = this;
  subscription_ = registry_.Subscribe(kArrivalFields, [handOff = handOff_] {
    std::lock_guard lock(handOff->mutex);
    if (ArrivalNotices* notices = handOff->notices; notices != nullptr) {
      // This object is the call's context: should it go before the call runs, Qt drops it.
      QMetaObject::invokeMethod(
          notices, [notices] { notices->TakeChanges(); }, Qt::QueuedConnection);
    }
  });
  // The first batch is the registry as it is; the feed tells of changes only once it is taken.
  TakeChanges();
}

ArrivalNotices::~ArrivalNotices() {
  {
    std::lock_guard lock(handOff_->mutex);
    handOff_->notices = nullptr;
  }
  registry_.Unsubscribe(subscription_);
}

void ArrivalNotices::DetectionStarting() {
  TakeChanges();
  hushed_ = hushNext_;
  hushNext_ = false;
}

void ArrivalNotices::TakeChanges() {
  const DeviceArrivals arrivals = watch_.Apply(registry_.TakeChanges(subscription_));
  if (enabled_ && !hushed_) {
    notifier_->NotifyDeviceChanges(arrivals.Appeared, arrivals.FellSilent);
  }
}

}  // namespace lanspotter
