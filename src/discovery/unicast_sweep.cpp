#include "discovery/unicast_sweep.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>

#include "diag/event_log.h"
#include "discovery/protocol.h"
#include "net/address.h"

namespace lanspotter {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(1);
// A PING the system has no room for (its send buffer holds PINGs that wait for an address to
// be resolved) is tried again this long before it is given up.
constexpr auto kSendPatience = std::chrono::seconds(1);

// The PINGs of the last kReplyWait and the datagrams that came meanwhile: what may still bring
// a reply.
class InFlight {
 public:
  explicit InFlight(const UdpEndpoint& endpoint) : endpoint_(endpoint) {}

  std::size_t Count(Clock::time_point now) {
    while (!sent_.empty() && now - sent_.front().at > SweepPacing::kReplyWait) {
      sent_.pop_front();
    }
    if (sent_.empty()) {
      return 0;
    }
    const std::uint64_t pings = sent_.size();
    const std::uint64_t replies = endpoint_.ReceivedDatagrams() - sent_.front().receivedBefore;
    return replies >= pings ? 0 : static_cast<std::size_t>(pings - replies);
  }

  void Sent(Clock::time_point now, std::uint64_t receivedBefore) {
    sent_.push_back({now, receivedBefore});
  }

 private:
  struct Ping {
    Clock::time_point at;
    std::uint64_t receivedBefore;
  };
  const UdpEndpoint& endpoint_;
  std::deque<Ping> sent_;
};

}  // namespace

SweepPacing SweepPacing::ForBuffer(int granted) {
  SweepPacing pacing;
  const std::size_t bytes = granted > 0 ? static_cast<std::size_t>(granted) : 0;
  // A quarter of what the buffer holds may be on its way; the rest covers a late reader.
  pacing.window = std::max<std::size_t>(8, bytes / kReplyCost / 4);
  pacing.queueLimit = bytes / 4;
  return pacing;
}

void UnicastSweep::Start(std::vector<std::uint32_t> addresses) {
  Stop();
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
  }
  notSent_.store(0, std::memory_order_release);
  running_.store(true, std::memory_order_release);
  thread_ = std::thread([this, addresses = std::move(addresses)] {
    Run(addresses);
    running_.store(false, std::memory_order_release);
  });
}

void UnicastSweep::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool UnicastSweep::Pause(Clock::duration pause) {
  std::unique_lock lock(mutex_);
  return !stopped_.wait_for(lock, pause, [this] { return stop_; });
}

void UnicastSweep::Run(const std::vector<std::uint32_t>& addresses) {
  const SweepPacing pacing = SweepPacing::ForBuffer(endpoint_.ReceiveBufferGranted());
  InFlight inFlight(endpoint_);
  std::size_t notSent = 0;
  std::size_t failed = 0;
  std::string firstFailure;
  for (std::size_t at = 0; at < addresses.size(); ++at) {
    const std::string target = AddressToText(addresses[at]);
    const Clock::time_point firstTry = Clock::now();
    bool done = false;
    while (!done) {
      const Clock::time_point now = Clock::now();
      const std::optional<std::size_t> queued = endpoint_.QueuedBytes();
      const bool room = inFlight.Count(now) < pacing.window &&
                        (!queued || *queued < std::max<std::size_t>(pacing.queueLimit, 1));
      if (room) {
        const std::uint64_t receivedBefore = endpoint_.ReceivedDatagrams();
        try {
          if (endpoint_.Send(target, ReceiverPort, kPing)) {
            inFlight.Sent(now, receivedBefore);
            done = true;
            continue;
          }
        } catch (const std::exception& e) {
          if (failed++ == 0) {
            firstFailure = target + " " + e.what();
          }
          done = true;
          continue;
        }
        if (now - firstTry > kSendPatience) {
          ++notSent;
          done = true;
          continue;
        }
      }
      if (!Pause(kPoll)) {
        notSent_.store(notSent + addresses.size() - at, std::memory_order_release);
        return;
      }
    }
  }
  if (failed > 0) {
    LogEvent(LogLevel::Error, "ping",
             "R:" + firstFailure + " (" + std::to_string(failed) + " addresses asked one by one)");
  }
  if (notSent > 0) {
    LogEvent(LogLevel::Warning, "ping",
             std::to_string(notSent) + (notSent == 1 ? " PING" : " PINGs") +
                 " not sent: the send buffer was full (addresses that nobody holds?)");
  }
  notSent_.store(notSent + failed, std::memory_order_release);
}

}  // namespace lanspotter
