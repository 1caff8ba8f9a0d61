#include "discovery/udp_endpoint.h"

#include <utility>
#include <vector>

#include "diag/event_log.h"

namespace lanspotter {

namespace {

constexpr std::string_view kTag = "UDPServer";

void LogLoss(std::uint64_t lost, std::string_view where) {
  LogEvent(LogLevel::Warning, kTag,
           std::to_string(lost) + (lost == 1 ? " datagram" : " datagrams") +
               " lost: " + std::string(where));
}

}  // namespace

UdpEndpoint::UdpEndpoint(std::uint16_t port, Buffers buffers)
    : port_(port), buffers_(buffers), queue_(buffers.queue) {}

UdpEndpoint::~UdpEndpoint() {
  Stop();
}

void UdpEndpoint::Activate(Handler handler, std::function<void()> onStop) {
  if (socket_.IsOpen()) {
    return;
  }
  port_ = socket_.Open(port_, buffers_.system);
  handler_ = std::move(handler);
  onStop_ = std::move(onStop);
  lost_ = 0;
  stopping_ = false;
  queue_.Reset();
  handlerThread_ = std::thread([this] { HandleQueued(); });
  reader_ = std::thread([this] { Read(); });
}

void UdpEndpoint::Read() {
  std::vector<DatagramQueue::Datagram> batch;
  batch.reserve(UdpSocket::kDatagramsPerRead);
  const UdpSocket::Sink sink = [&batch](const std::string& sender, std::string_view bytes) {
    batch.push_back({sender, std::string(bytes)});
  };
  std::uint32_t drops = socket_.DropsSoFar();
  // Stop has priority over a socket that never runs dry: it is checked between batches.
  while (socket_.WaitReadable()) {
    const std::size_t taken = socket_.ReceiveQueued(sink);
    if (taken > 0) {
      received_.fetch_add(taken, std::memory_order_relaxed);
      lastReceived_.store(std::chrono::steady_clock::now().time_since_epoch().count(),
                          std::memory_order_relaxed);
    }
    const std::uint32_t systemLost = socket_.DropsSoFar() - drops;
    drops += systemLost;
    const std::size_t queueLost = queue_.Push(systemLost, batch);
    if (systemLost + queueLost > 0) {
      lost_.fetch_add(systemLost + queueLost, std::memory_order_acq_rel);
    }
  }
}

void UdpEndpoint::HandleQueued() {
  std::vector<DatagramQueue::Item> items;
  while (queue_.Take(items)) {
    for (DatagramQueue::Item& item : items) {
      // A large backlog must not hold up Stop.
      if (stopping_.load(std::memory_order_acquire)) {
        return;
      }
      switch (item.kind) {
        case DatagramQueue::Item::Kind::Datagram:
          if (handler_) {
            handler_(item.datagram.sender, item.datagram.bytes);
          }
          break;
        case DatagramQueue::Item::Kind::SystemLoss:
          LogLoss(item.lost, "the system's receive buffer was full");
          break;
        case DatagramQueue::Item::Kind::QueueLoss:
          LogLoss(item.lost, "the receive queue was full");
          break;
      }
    }
  }
}

bool UdpEndpoint::Send(const std::string& host, std::uint16_t port, std::string_view data) {
  if (!socket_.IsOpen()) {
    throw EndpointError("Endpoint is not open");
  }
  const bool sent = socket_.SendTo(host, port, data);
  if (sent) {
    sent_.fetch_add(1, std::memory_order_relaxed);
  }
  return sent;
}

void UdpEndpoint::Stop() {
  if (!socket_.IsOpen()) {
    return;
  }
  socket_.Wake();
  if (reader_.joinable()) {
    reader_.join();
  }
  stopping_ = true;
  queue_.Close();
  if (handlerThread_.joinable()) {
    handlerThread_.join();
  }
  socket_.Close();
  if (onStop_) {
    std::exchange(onStop_, {})();
  }
}

}  // namespace lanspotter
