#include "discovery/discovery_engine.h"

#include <exception>
#include <utility>

#include "diag/event_log.h"
#include "diag/local_time.h"

namespace lanspotter {

DiscoveryEngine::DiscoveryEngine(EngineOptions options)
    : options_(std::move(options)),
      registry_([this] { return NowSeconds(); }, [this] { return UtcSeconds(); }),
      probes_(FeederParts()),
      endpoint_(options_.port, options_.buffers) {}

DiscoveryEngine::~DiscoveryEngine() {
  // Before any member goes: the handler thread and the probes still reach them.
  endpoint_.Stop();
  probes_.Stop();
}

std::int64_t DiscoveryEngine::NowSeconds() const {
  const SecondsSource source = clock_.load();
  return source ? source() : LocalClockSeconds();
}

void DiscoveryEngine::SetClock(SecondsSource source) {
  clock_.store(source);
}

std::int64_t DiscoveryEngine::UtcSeconds() const {
  const SecondsSource source = utcClock_.load();
  return source ? source() : UtcClockSeconds();
}

void DiscoveryEngine::SetUtcClock(SecondsSource source) {
  utcClock_.store(source);
}

void DiscoveryEngine::ToggleFeeders() {
  if (feedersEnabled_.load()) {
    LogEvent(LogLevel::Info, "toggle", "Fr24 off");
    feedersEnabled_.store(false);
  } else {
    LogEvent(LogLevel::Info, "toggle", "Fr24 on");
    feedersEnabled_.store(true);
  }
}

bool DiscoveryEngine::Open(const std::function<void(const std::string& message)>& reportError,
                           UdpEndpoint::Handler handler) {
  if (!handler) {
    handler = [this](const std::string& sender, std::string_view bytes) {
      HandleDatagram(sender, bytes);
    };
  }
  try {
    // Probes the listener handed on end with it.
    endpoint_.Activate(std::move(handler), [this] { probes_.Stop(); });
    // The system may grant less than asked (net.core.rmem_max on Linux).
    LogEvent(LogLevel::Info, "UDPServer",
             "receive buffer " + std::to_string(endpoint_.ReceiveBufferGranted()) +
                 " bytes granted (" + std::to_string(endpoint_.ReceiveBufferAsked()) + " asked)");
    return true;
  } catch (const std::exception& e) {
    LogEvent(LogLevel::Error, "mN_init", e.what());
    if (reportError) {
      reportError(e.what());
    }
    return false;
  }
}

void DiscoveryEngine::HandleDatagram(const std::string& sender, std::string_view bytes) {
  HandleMessage(sender, DatagramToText(bytes));
}

void DiscoveryEngine::CountRefusedSender(const std::string& sender) {
  if (refusedSenders_.fetch_add(1) == 0) {
    std::lock_guard lock(firstRefusedMutex_);
    firstRefused_ = sender;
  }
}

void DiscoveryEngine::HandleMessage(const std::string& sender, const std::string& text) {
  if (text.empty() || sender == "127.0.0.1") {
    return;
  }
  // Judged once, here: a spoofed source must neither fill the registry nor aim a probe at
  // this machine, a broadcast or multicast address, or a network we never pinged.
  if (!targets_.AdmitsSender(sender)) {
    CountRefusedSender(sender);
    return;
  }
  // The machine's own broadcasts come back from its own addresses: not worth an entry, and
  // this machine is no feeder. Asked once, here; the probes downstream trust it.
  const bool own = targets_.IndexOfName(sender) >= 0;
  if (!own) {
    LogEvent(LogLevel::Info, "RX", sender + ": \"" + text + "\"");
  }
  // Another LanSpotter's discovery datagram: that host is no feeder.
  if (text == kPing) {
    return;
  }
  if (text.size() == 4) {
    // The probe talks HTTP: it runs on the probe worker, never here.
    if (!own) {
      probes_.Request(sender);
    }
    return;
  }
  if (text.size() < 5) {
    return;
  }
  DecodeReply(registry_, sender, text);
}

void DiscoveryEngine::LogRefusedSenders() {
  const std::uint64_t refused = refusedSenders_.exchange(0);
  if (refused == 0) {
    return;
  }
  std::string first;
  {
    std::lock_guard lock(firstRefusedMutex_);
    first = firstRefused_;
  }
  LogEvent(LogLevel::Warning, "RX",
           std::to_string(refused) +
               " datagrams ignored from senders that are no device of a subnet we broadcast to "
               "(first: " +
               first + ")");
}

void DiscoveryEngine::Detect(const std::function<void()>& afterRescan) {
  registry_.ExpireReceivers(kSilenceLimit, cycle_.silent);
  LogRefusedSenders();
  if (DetectionCycle::RescanDue(cycle_.detectCount)) {
    RescanTargets();
    if (afterRescan) {
      afterRescan();
    }
  }
  // Feeders answer each round's PINGs anew: each may be probed once per round.
  probes_.NewCycle();
  cycle_.lostAtRound = endpoint_.LostDatagrams();
  cycle_.repeats = 0;
  registry_.StartPingRound();
  SendPings();
  ++cycle_.detectCount;
}

bool DiscoveryEngine::RepeatIfLost() {
  const std::uint64_t lost = endpoint_.LostDatagrams();
  if (lost == cycle_.lostAtRound || cycle_.repeats >= DetectionCycle::kMaxRepeats) {
    return false;
  }
  cycle_.lostAtRound = lost;
  ++cycle_.repeats;
  // The feeders' round stays: a feeder whose sign was lost was not probed in it, one whose
  // sign came through is not probed twice.
  LogEvent(LogLevel::Info, "ping",
           "replies were lost: one more PING round (" + std::to_string(cycle_.repeats) + " of " +
               std::to_string(DetectionCycle::kMaxRepeats) + ")");
  SendPings();
  return true;
}

void DiscoveryEngine::RescanTargets() {
  lanspotter::RescanTargets(targets_, options_.targetSources);
}

}  // namespace lanspotter
