#include "discovery/detection.h"

#include <string>

#include "diag/event_log.h"

#include "discovery/feeder_probe_worker.h"
#include "discovery/protocol.h"
#include "discovery/receiver.h"
#include "net/broadcast_targets.h"

namespace lanspotter {

void DetectionCycle::Run(UdpEndpoint& endpoint, const std::function<void()>& afterRescan) {
  Receivers().ExpireReceivers(kSilenceLimit, silent_);
  LogRefusedSenders();
  if (RescanDue(detectCount_)) {
    RescanNetworkInterfaces();
    if (afterRescan) {
      afterRescan();
    }
  }
  // Feeders answer each round's PINGs anew: each may be probed once per round.
  FeederProbes().NewCycle();
  lostAtRound_ = endpoint.LostDatagrams();
  repeats_ = 0;
  Receivers().StartPingRound();
  SendPings(endpoint);
  ++detectCount_;
}

bool DetectionCycle::RepeatIfLost(UdpEndpoint& endpoint) {
  const std::uint64_t lost = endpoint.LostDatagrams();
  if (lost == lostAtRound_ || repeats_ >= kMaxRepeats) {
    return false;
  }
  lostAtRound_ = lost;
  ++repeats_;
  // The feeders' round stays: a feeder whose sign was lost was not probed in it, one whose
  // sign came through is not probed twice.
  LogEvent(LogLevel::Info, "ping",
           "replies were lost: one more PING round (" + std::to_string(repeats_) + " of " +
               std::to_string(kMaxRepeats) + ")");
  SendPings(endpoint);
  return true;
}

}  // namespace lanspotter
