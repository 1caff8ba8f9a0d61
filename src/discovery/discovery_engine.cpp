#include "discovery/discovery_engine.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "diag/event_log.h"
#include "diag/local_time.h"
#include "discovery/sweep_plan.h"
#include "net/target_subnet.h"

namespace lanspotter {

DiscoveryEngine::DiscoveryEngine(EngineOptions options)
    : options_(std::move(options)),
      registry_([this] { return NowSeconds(); }, [this] { return UtcSeconds(); }),
      probes_(FeederParts()),
      endpoint_(options_.port, options_.buffers) {}

DiscoveryEngine::~DiscoveryEngine() {
  // Before any member goes: the sweep, the handler thread and the probes still reach them.
  Stop();
  probes_.Stop();
}

void DiscoveryEngine::Stop() {
  sweep_.Stop();
  endpoint_.Stop();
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
  // A pass of the detection before that still asks belongs to a round that is over.
  sweep_.Stop();
  cycle_.roundSecond = NowSeconds();
  cycle_.lostAtPass = endpoint_.LostDatagrams();
  cycle_.answeredAtPass = 0;
  cycle_.passes = 0;
  cycle_.gaveUp = false;
  cycle_.sweeping = false;
  cycle_.lastPings = DetectionCycle::Clock::now();
  registry_.StartPingRound();
  SendPings();
  ++cycle_.detectCount;
}

std::unordered_set<std::uint32_t> DiscoveryEngine::AnsweredThisRound() const {
  std::unordered_set<std::uint32_t> answered;
  for (const DeviceRecord& device : registry_.Snapshot()) {
    if (AgeSeconds(cycle_.roundSecond, device.LastSeen) <= 0 && !device.Silent) {
      if (const std::optional<std::uint32_t> address = ParseDottedAddress(device.IPAddress)) {
        answered.insert(*address);
      }
    }
  }
  return answered;
}

bool DiscoveryEngine::RecoverLost() {
  if (sweep_.Running()) {
    return true;
  }
  const auto now = DetectionCycle::Clock::now();
  if (cycle_.sweeping) {
    // Its last replies are still on their way.
    cycle_.sweeping = false;
    cycle_.lastPings = now;
  }
  const std::uint64_t lost = endpoint_.LostDatagrams();
  if (lost == cycle_.lostAtPass || cycle_.gaveUp) {
    return false;
  }
  // Asking while the burst still comes in would only add to it.
  if (now - std::max(endpoint_.LastReceived(), cycle_.lastPings) <
      DetectionCycle::kQuietBeforePass) {
    return false;
  }
  const std::unordered_set<std::uint32_t> answered = AnsweredThisRound();
  if (cycle_.passes >= DetectionCycle::kMaxPasses ||
      (cycle_.passes > 0 && answered.size() <= cycle_.answeredAtPass)) {
    cycle_.gaveUp = true;
    lossNotice_ = lost - cycle_.lostAtPass;
    LogEvent(LogLevel::Warning, "ping", LostRepliesText(*lossNotice_));
    return false;
  }
  StartPass(lost, answered);
  return true;
}

void DiscoveryEngine::StartPass(std::uint64_t lost,
                                const std::unordered_set<std::uint32_t>& answered) {
  const std::uint64_t lostNow = lost - cycle_.lostAtPass;
  ++cycle_.passes;
  cycle_.lostAtPass = lost;
  cycle_.answeredAtPass = answered.size();
  cycle_.lastPings = DetectionCycle::Clock::now();
  SweepPlan plan = PlanSweep(targets_.Targets(), answered);
  // The feeders' round stays: a feeder whose sign was lost was not probed in it, one whose
  // sign came through is not probed twice.
  LogEvent(LogLevel::Info, "ping",
           std::to_string(lostNow) + " replies were lost: asking " +
               std::to_string(plan.unicast.size()) + " addresses one by one and " +
               std::to_string(plan.broadcasts.size()) + " broadcast addresses again (pass " +
               std::to_string(cycle_.passes) + " of " + std::to_string(DetectionCycle::kMaxPasses) +
               ")");
  SendPingsTo(endpoint_, plan.broadcasts, FeedersEnabled());
  if (!plan.unicast.empty()) {
    cycle_.sweeping = true;
    sweep_.Start(std::move(plan.unicast));
  }
}

std::uint64_t DiscoveryEngine::LostNotRecovered() const {
  return endpoint_.LostDatagrams() - cycle_.lostAtPass;
}

std::string LostRepliesText(std::uint64_t lost) {
  return std::to_string(lost) + (lost == 1 ? " reply was" : " replies were") +
         " lost; the list may be incomplete";
}

void DiscoveryEngine::RescanTargets() {
  lanspotter::RescanTargets(targets_, options_.targetSources);
}

}  // namespace lanspotter
