#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet/alert_message.h"
#include "fleet/alert_post.h"
#include "fleet/fleet_event.h"

namespace lanspotter {

struct AlertSettings {
  AlertTarget target;
  AlertFormat format = AlertFormat::Json;
  AlertKinds kinds = AlertKinds::Default();
  // At most one request per interval, retries included.
  std::chrono::milliseconds interval{10000};
  // How long the first event of a burst waits for the rest before it goes.
  std::chrono::milliseconds gather{1000};
  // The delay after a failed request doubles up to this (from the interval).
  std::chrono::milliseconds longestRetry{300000};
  // Time-out of one request's name lookup and connection together, and of each read.
  std::chrono::milliseconds timeout{10000};
  // At the sender's end: how long the last attempt to deliver what is still queued may take,
  // name lookup and connection included, so that a receiver that is away cannot hold it.
  std::chrono::milliseconds finalFlush{3000};
  // Events waiting; past it the oldest are dropped.
  std::size_t queueLimit = 1000;
  // Events in one request; the rest go in the next.
  std::size_t perRequest = 100;
};

// What the sender did so far.
struct AlertCounters {
  std::uint64_t eventsSent = 0;
  std::uint64_t requests = 0;
  std::uint64_t failedRequests = 0;
  // Dropped because the queue was full (oldest first), or refused by the receiver (4xx).
  std::uint64_t dropped = 0;
  std::uint64_t refused = 0;
};

// Tells a receiver of the fleet's events over HTTP, on a thread of its own: Send only queues,
// so discovery never waits for the network. Events of a burst go in one request, at most one
// request goes per interval, and a request that failed (no answer, 408, 429, 5xx) is tried
// again after a delay that doubles per failure, with whatever came meanwhile. A 4xx answer
// drops the request's events: the receiver would refuse them again. When the receiver stays
// away, the queue keeps the newest queueLimit events, and the next request says how many older
// ones were dropped. When the sender goes, what is still queued goes at once, in one last
// attempt that ends within finalFlush (a request in flight then is part of it); what that
// could not deliver is lost, and a log line says how many.
class AlertSender {
 public:
  explicit AlertSender(AlertSettings settings);
  ~AlertSender();
  AlertSender(const AlertSender&) = delete;
  AlertSender& operator=(const AlertSender&) = delete;

  // Queues the events of the kinds that alert; returns at once.
  void Send(const std::vector<FleetEvent>& events);

  AlertCounters Counters() const;

 private:
  using Clock = std::chrono::steady_clock;
  void Run();
  // Keeps the newest queueLimit events; the lock is held.
  void TrimLocked();

  const AlertSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<FleetEvent> queue_;
  // When the oldest waiting event came, for the gathering of a burst.
  Clock::time_point firstQueued_;
  Clock::time_point nextRequest_;
  std::chrono::milliseconds retryDelay_{0};
  // Dropped events not told to the receiver yet.
  std::uint64_t untold_ = 0;
  AlertCounters counters_;
  bool stopping_ = false;
  // When stopping: the end of the last attempt; the worker sets finished_ as it ends.
  Clock::time_point deadline_;
  bool finished_ = false;
  AlertRequest* inFlight_ = nullptr;
  std::thread worker_;
};

}  // namespace lanspotter
