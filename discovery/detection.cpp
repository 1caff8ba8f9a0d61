#include "discovery/detection.h"

#include "discovery/feeder_probe_worker.h"
#include "discovery/protocol.h"
#include "discovery/receiver.h"
#include "net/broadcast_targets.h"

namespace lanspotter {

void DetectionCycle::Run(UdpEndpoint& endpoint, const std::function<void()>& afterRescan) {
  Receivers().ExpireReceivers(kSilenceLimit);
  if (RescanDue(detectCount_)) {
    RescanNetworkInterfaces();
    if (afterRescan) {
      afterRescan();
    }
  }
  // Feeders answer each round's PINGs anew: each may be probed once per round.
  FeederProbes().NewCycle();
  SendPings(endpoint);
  ++detectCount_;
}

}  // namespace lanspotter
