// The reply path over a real socket against a bare recvfrom loop, in the same run: each
// iteration queues the same burst of replies first in a plain socket, then in the endpoint
// (whose listener waits meanwhile), and times how long each reading thread takes to empty
// its queue.
// Sends on loopback only; refuses to run outside a private network namespace.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/known_devices.h"
#include "discovery/discovery_engine.h"
#include "discovery/udp_endpoint.h"
#include "net/broadcast_targets.h"
#include "net/udp_bind.h"
#include "support/device_sender.h"
#include "support/netns.h"

namespace lanspotter::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Well inside the socket's receive buffer, so that the kernel keeps the whole burst.
constexpr int kBurst = 2000;
constexpr std::string_view kGate = "GATE";
const std::string kLoopback = "127.0.0.1";

// A plain socket with the endpoint's buffer size, read by nothing but recvfrom.
class BareSocket {
 public:
  BareSocket() {
    UdpBindRequest request;
    request.address = kLoopback;
    request.receiveBuffer = 4 * 1024 * 1024;
    fd_ = OpenBoundUdpSocket(request, &port_);
    // A lost datagram ends the wait instead of blocking the run.
    const timeval patience{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  }
  ~BareSocket() { close(fd_); }
  BareSocket(const BareSocket&) = delete;
  BareSocket& operator=(const BareSocket&) = delete;

  std::uint16_t Port() const { return port_; }

  // Reads `count` datagrams on a thread of its own, as the endpoint's listener does, so that
  // neither reader finds the burst in the cache of the core that sent it. The seconds taken,
  // or nothing when a datagram does not come.
  std::optional<double> TimedDrainOnThread(int count) {
    std::optional<double> seconds;
    std::thread reader([&] {
      const auto start = Clock::now();
      if (Drain(count)) {
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
      }
    });
    reader.join();
    return seconds;
  }

 private:
  bool Drain(int count) {
    for (int i = 0; i < count; ++i) {
      sockaddr_in sender{};
      socklen_t length = sizeof sender;
      if (recvfrom(fd_, buffer_.data(), buffer_.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                   &length) < 0) {
        return false;
      }
    }
    return true;
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<char> buffer_ = std::vector<char>(UdpEndpoint::kReceiveBufferSize);
};

// Holds the endpoint's listener at a "GATE" datagram until released, and counts the replies
// handled after it.
class Gate {
 public:
  explicit Gate(DiscoveryEngine& engine) : engine_(engine) {}

  void Handle(const std::string& sender, std::string_view bytes) {
    if (bytes == kGate) {
      std::unique_lock lock(mutex_);
      parked_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      parked_ = false;
      open_ = false;
      return;
    }
    engine_.HandleDatagram(sender, bytes);
    if (++handled_ == target_) {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
  }

  bool WaitParked() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return parked_; });
  }

  // Releases the listener and waits until `count` more replies are handled.
  bool ReleaseAndWait(int count) {
    std::unique_lock lock(mutex_);
    target_ = handled_ + count;
    open_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(5),
                             [this] { return handled_.load() >= target_.load(); });
  }

 private:
  DiscoveryEngine& engine_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool parked_ = false;
  bool open_ = false;
  std::atomic<int> handled_{0};
  std::atomic<int> target_{-1};
};

void SendBurst(const test::DeviceSender& sender, const std::vector<BenchDevice>& devices,
               std::size_t& next, std::uint16_t port) {
  for (int i = 0; i < kBurst; ++i) {
    const BenchDevice& d = devices[next];
    sender.Send(d.address, kLoopback, port, d.reply);
    next = next + 1 == devices.size() ? 0 : next + 1;
  }
}

void BM_SocketReplyPathVsBareRecvfrom(benchmark::State& state) {
  // The engine decodes and merges; the bench's own endpoint feeds it.
  DiscoveryEngine engine;
  // The devices send from loopback addresses: loopback is the one network here.
  engine.Targets().AddTarget("127.0.0.1", "127.255.255.255");
  const std::vector<BenchDevice> devices = MakeDevices("127.1");
  const test::DeviceSender sender;
  BareSocket bare;
  Gate gate(engine);
  UdpEndpoint endpoint(0);
  endpoint.Activate(
      [&](const std::string& from, std::string_view bytes) { gate.Handle(from, bytes); });
  // Every device known before the clock runs.
  for (const BenchDevice& d : devices) {
    engine.HandleMessage(d.address, d.reply);
  }

  std::size_t next = 0;
  double bareSeconds = 0;
  double endpointSeconds = 0;
  for (auto _ : state) {
    SendBurst(sender, devices, next, bare.Port());
    const std::optional<double> drained = bare.TimedDrainOnThread(kBurst);
    if (!drained) {
      state.SkipWithError("the bare socket lost a datagram");
      break;
    }
    bareSeconds += *drained;

    sender.Send("127.2.0.1", kLoopback, endpoint.Port(), kGate);
    if (!gate.WaitParked()) {
      state.SkipWithError("the listener did not take the gate");
      break;
    }
    SendBurst(sender, devices, next, endpoint.Port());
    const auto start = Clock::now();
    if (!gate.ReleaseAndWait(kBurst)) {
      state.SkipWithError("the endpoint lost a datagram");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    endpointSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  endpoint.Stop();
  const double replies = static_cast<double>(state.iterations()) * kBurst;
  state.SetItemsProcessed(static_cast<std::int64_t>(replies));
  if (bareSeconds > 0 && endpointSeconds > 0) {
    state.counters["bare_recvfrom_per_s"] = replies / bareSeconds;
    state.counters["endpoint_per_s"] = replies / endpointSeconds;
    state.counters["ratio"] = bareSeconds / endpointSeconds;
  }
  if (engine.Registry().Count() != devices.size()) {
    state.SkipWithError("a device was lost or doubled");
  }
}
BENCHMARK(BM_SocketReplyPathVsBareRecvfrom)->UseManualTime()->MinTime(2.0);

}  // namespace
}  // namespace lanspotter::bench

int main(int argc, char** argv) {
  if (!lanspotter::test::IsIsolatedNetwork()) {
    std::fprintf(stderr,
                 "socket_path_bench sends datagrams: run it inside a private network namespace "
                 "(see docs/performance.md)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
