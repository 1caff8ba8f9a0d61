#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "discovery/feeder_probe.h"

namespace lanspotter {

// Runs feeder probes away from the UDP listener, a few at once, so that a slow or silent box
// never holds up the datagrams behind its sign. Requests wait in a bounded queue; an address
// is probed at most once per detection cycle.
class FeederProbeWorker {
 public:
  static constexpr std::size_t kThreads = 4;
  static constexpr std::size_t kQueueCapacity = 64;
  // How long Stop waits for the probes it canceled.
  static constexpr std::chrono::milliseconds kStopGrace{1000};

  using Probe = std::function<void(const std::string& sender, ProbeCancel& cancel)>;

  // `parts` gate the requests; `probe` defaults to ProbeFeederPage with them.
  explicit FeederProbeWorker(FeederProbeParts parts, Probe probe = {},
                             std::size_t threads = kThreads, std::size_t capacity = kQueueCapacity);
  ~FeederProbeWorker();
  FeederProbeWorker(const FeederProbeWorker&) = delete;
  FeederProbeWorker& operator=(const FeederProbeWorker&) = delete;

  // Queues a probe of `sender` (judged by the caller: no address of this machine's own),
  // starting the threads on first use. Nothing happens while feeder discovery is off, and for
  // an address that is queued, in flight or already probed in this cycle. A full queue drops the
  // request, counted for the cycle's one warning; a sender that is listed already goes before those
  // that are not, and takes the place of the last of them when the queue is full, so that fake
  // signs do not let a known feeder expire.
  void Request(const std::string& sender);
  // A new detection cycle begins: addresses probed in the last one may be probed again. Logs
  // how many requests the last cycle dropped.
  void NewCycle();
  // Drops the queued probes, cancels those in flight and waits up to kStopGrace for them.
  // A later Request starts afresh.
  void Stop();
  // Waits up to `timeout` until no probe is queued or in flight; whether that came.
  bool WaitIdle(std::chrono::milliseconds timeout);
  // Probes queued or in flight.
  std::size_t Pending() const;

 private:
  // Shared with the threads, so that threads still running after Stop's grace never outlive it.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;  // a request came, or stop
    std::condition_variable idle;  // a probe or a thread ended
    bool stopping = false;
    std::size_t running = 0;  // threads that have not ended yet
    // Each sender with whether it was listed when asked for.
    std::deque<std::pair<std::string, bool>> queue;
    // Requests dropped in this cycle, and the first of them.
    std::size_t dropped = 0;
    std::string firstDropped;
    std::size_t waitingAtDrop = 0;
    std::unordered_set<std::string> pending;  // queued or in flight
    std::unordered_set<std::string> cycle;    // asked for in this cycle, pending included
    std::vector<std::shared_ptr<ProbeCancel>> inFlight;
  };

  static void Run(const std::shared_ptr<State>& state, const Probe& probe);
  static void CountDroppedLocked(State& state, const std::string& sender, std::size_t waiting);
  std::shared_ptr<State> CurrentState() const;

  const FeederProbeParts parts_;
  const Probe probe_;
  const std::size_t threadCount_;
  const std::size_t capacity_;

  // Guards the fields below; never held while waiting for a probe.
  mutable std::mutex control_;
  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
  // Threads that outlived a Stop's grace; they end within their request's time-out and are
  // joined at destruction.
  std::vector<std::thread> stragglers_;
};

}  // namespace lanspotter
