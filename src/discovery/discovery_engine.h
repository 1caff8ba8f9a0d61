#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "discovery/detection.h"
#include "discovery/feeder_probe.h"
#include "discovery/feeder_probe_worker.h"
#include "discovery/protocol.h"
#include "discovery/receiver.h"
#include "discovery/udp_endpoint.h"
#include "discovery/unicast_sweep.h"
#include "net/broadcast_targets.h"

namespace lanspotter {

// How an engine is made.
struct EngineOptions {
  // Port 0 binds to a free port (tests).
  std::uint16_t port = ReceiverPort;
  EndpointBuffers buffers;
  // Where a rescan looks for the machine's addresses.
  TargetSources targetSources;
};

// Everything that discovers devices, owned by one object: `main` of each program makes one and
// hands it to its front end; tests make one per case.
//
// Threads: the endpoint's handler thread calls HandleDatagram (reads the targets, the feeder
// switch, merges into the registry, queues feeder probes); the probe workers merge into the
// registry; the thread that owns the engine (the GUI thread, the scanner's main) detects,
// rescans and switches feeder discovery. The members are declared in the order they depend on
// each other: the endpoint is made last (but for the sweep that sends through it) and ends first,
// so that no datagram reaches a part that
// is gone, and the probe worker ends before the registry and the targets it records into.
class DiscoveryEngine {
 public:
  // The clock as a plain function, so that it can be swapped while the listener reads it.
  using SecondsSource = std::int64_t (*)();

  explicit DiscoveryEngine(EngineOptions options = {});
  ~DiscoveryEngine();
  DiscoveryEngine(const DiscoveryEngine&) = delete;
  DiscoveryEngine& operator=(const DiscoveryEngine&) = delete;

  DeviceRegistry& Registry() { return registry_; }
  const DeviceRegistry& Registry() const { return registry_; }
  BroadcastTargetList& Targets() { return targets_; }
  const BroadcastTargetList& Targets() const { return targets_; }
  FeederProbeWorker& FeederProbes() { return probes_; }
  // What the engine's feeder probes read and record into, for a probe or worker of one's own.
  FeederProbeParts FeederParts() { return {feedersEnabled_, registry_, feederHttpPort_}; }
  UdpEndpoint& Endpoint() { return endpoint_; }
  const UdpEndpoint& Endpoint() const { return endpoint_; }

  // Local wall-clock seconds (LocalClockSeconds) unless a test set its own source; nullptr
  // restores the wall clock. Any thread.
  std::int64_t NowSeconds() const;
  void SetClock(SecondsSource source);
  // Unix time (UtcClockSeconds), what the records' LastSeenUtc stamps, unless a test set its own
  // source; nullptr restores it. Any thread.
  std::int64_t UtcSeconds() const;
  void SetUtcClock(SecondsSource source);

  // Feeder discovery: read on the listener and the probe workers, switched by the owner.
  bool FeedersEnabled() const { return feedersEnabled_.load(); }
  void SetFeedersEnabled(bool on) { feedersEnabled_.store(on); }
  // Switches feeder discovery and logs the new state under "toggle".
  void ToggleFeeders();
  // Where the feeder probes ask for the pages: kFeederHttpPort, or a test's server.
  void SetFeederHttpPort(std::uint16_t port) { feederHttpPort_.store(port); }

  // Opens the endpoint with `handler` (HandleDatagram unless a caller wraps it) as its read
  // handler; stopping the endpoint then stops the feeder probes too. Logs the receive buffer the
  // system granted under "UDPServer". On failure logs "mN_init", calls `reportError` with the
  // error's message and returns false.
  bool Open(const std::function<void(const std::string& message)>& reportError,
            UdpEndpoint::Handler handler = {});
  // Stops a sweep, the endpoint, and with it the feeder probes; the registry stays as it is.
  void Stop();

  // The endpoint's read handler: DatagramToText, then HandleMessage.
  void HandleDatagram(const std::string& sender, std::string_view bytes);
  // Handles one received datagram, already turned into text. Only a sender that the targets
  // admit (BroadcastTargetList::AdmitsSender) is logged, recorded or probed; "PING" is no
  // feeder sign.
  void HandleMessage(const std::string& sender, const std::string& text);
  // Logs, once, how many datagrams HandleMessage refused for their sender since the last call.
  void LogRefusedSenders();

  // One detection: expire silent devices, rescan the interfaces at the first and every fifth
  // detection (then `afterRescan`, before the PINGs), send the PINGs.
  void Detect(const std::function<void()>& afterRescan = {});
  // When replies were lost since this detection's PINGs (or since its last pass), and the
  // burst is over: a pass that asks again without re-creating the burst. The addresses of the
  // directly attached subnets (up to a /20) that have not answered are asked one by one, paced
  // so that the receive buffer holds the replies (UnicastSweep); other targets get their
  // broadcast PING again. Passes go on while each brings a new device, at most
  // DetectionCycle::kMaxPasses; each is logged; none is a detection (no expiry, no rescan,
  // DetectCount stays). Called often by the thread that detects (the sweep paces itself on a
  // thread of its own). True while a pass's PINGs are going out or when one was just begun.
  bool RecoverLost();
  // Losses of the latest PINGs that no pass has made good yet: 0 once a pass had no loss. The
  // thread that detects.
  std::uint64_t LostNotRecovered() const;
  // Once per detection whose passes ended with losses standing: how many. The thread that
  // detects.
  std::optional<std::uint64_t> TakeLossNotice() { return std::exchange(lossNotice_, {}); }
  std::int32_t DetectCount() const { return cycle_.detectCount; }
  // What each detection's expiry does with devices silent past kSilenceLimit: the window may
  // keep them, the scanner drops them. The thread that detects only.
  void SetSilentDevices(SilentDevices silent) { cycle_.silent = silent; }
  // One PING round to the targets as they are.
  void SendPings() { lanspotter::SendPings(endpoint_, targets_, FeedersEnabled()); }
  // The rescan command: the targets of the current interfaces, logged under "SubnetBroadIPs".
  void RescanTargets();

 private:
  void CountRefusedSender(const std::string& sender);
  // Addresses of the devices that answered since the detection's PINGs.
  std::unordered_set<std::uint32_t> AnsweredThisRound() const;
  void StartPass(std::uint64_t lost, const std::unordered_set<std::uint32_t>& answered);

  const EngineOptions options_;
  std::atomic<SecondsSource> clock_{nullptr};
  std::atomic<SecondsSource> utcClock_{nullptr};
  BroadcastTargetList targets_;
  DeviceRegistry registry_;
  std::atomic<bool> feedersEnabled_{false};
  std::atomic<std::uint16_t> feederHttpPort_{kFeederHttpPort};
  // Senders refused since the last detection, and the first of them, for one log line per cycle.
  std::atomic<std::uint64_t> refusedSenders_{0};
  std::mutex firstRefusedMutex_;
  std::string firstRefused_;
  FeederProbeWorker probes_;
  DetectionCycle cycle_;
  std::optional<std::uint64_t> lossNotice_;
  UdpEndpoint endpoint_;
  // Sends through the endpoint: made after it, ended before it.
  UnicastSweep sweep_{endpoint_};
};

// "N replies were lost; the list may be incomplete": what a front end says when losses stand.
std::string LostRepliesText(std::uint64_t lost);

}  // namespace lanspotter
