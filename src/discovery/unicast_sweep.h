#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "discovery/udp_endpoint.h"

namespace lanspotter {

// How fast a sweep may ask, so that the system's receive buffer holds the replies even when the
// reader is late: a bounded number of PINGs whose replies may still come, and no new PING while
// the buffer is already a quarter full.
struct SweepPacing {
  // What one short reply takes of the receive buffer (the system counts its bookkeeping too).
  static constexpr std::size_t kReplyCost = 1024;
  // After this long a PING counts as answered or unanswerable: it no longer holds a place.
  static constexpr std::chrono::milliseconds kReplyWait{50};

  std::size_t window = 8;
  std::size_t queueLimit = 0;

  // For a receive buffer of `granted` bytes (as the endpoint reports it).
  static SweepPacing ForBuffer(int granted);
};

// Asks addresses one by one on its own thread, paced by SweepPacing: a PING to each given
// address on the receivers' port, from the endpoint's socket. One sweep at a time; Stop ends the
// current one at once. Counts what could not be sent (the send buffer stayed full, or failed).
class UnicastSweep {
 public:
  explicit UnicastSweep(UdpEndpoint& endpoint) : endpoint_(endpoint) {}
  ~UnicastSweep() { Stop(); }
  UnicastSweep(const UnicastSweep&) = delete;
  UnicastSweep& operator=(const UnicastSweep&) = delete;

  // Starts asking `addresses` in their order; a sweep still running is stopped first.
  void Start(std::vector<std::uint32_t> addresses);
  // Whether the current sweep is still sending. Any thread.
  bool Running() const { return running_.load(std::memory_order_acquire); }
  // Ends the current sweep and waits for its thread.
  void Stop();
  // PINGs the last finished sweep could not send.
  std::size_t NotSent() const { return notSent_.load(std::memory_order_acquire); }

 private:
  void Run(const std::vector<std::uint32_t>& addresses);
  // Waits `pause` unless stopped; false once stopped.
  bool Pause(std::chrono::steady_clock::duration pause);

  UdpEndpoint& endpoint_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::atomic<bool> running_{false};
  std::atomic<std::size_t> notSent_{0};
  std::thread thread_;
};

}  // namespace lanspotter
