#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "discovery/datagram_queue.h"
#include "discovery/udp_socket.h"

namespace lanspotter {

// The sizes an endpoint receives into.
struct EndpointBuffers {
  // The system receive buffer asked for; the system may grant less (ReceiveBufferGranted).
  int system = 4 * 1024 * 1024;
  // Bound of the queue between the two threads: room for some 100,000 replies.
  std::size_t queue = 16 * 1024 * 1024;
};

// One IPv4 UDP socket on 0.0.0.0:port that sends (broadcast allowed) and receives. A reader
// thread does nothing but move what the system received into a queue, so that the system's
// receive buffer only has to cover the reader's wake-up; a handler thread behind it hands the
// datagrams over one at a time in arrival order. Losses on the way are counted and logged.
class UdpEndpoint {
 public:
  // Called on the handler thread with the sender's dotted address and the datagram's bytes.
  using Handler = std::function<void(const std::string& sender, std::string_view bytes)>;

  static constexpr std::size_t kReceiveBufferSize = UdpSocket::kReceiveBufferSize;

  using Buffers = EndpointBuffers;

  // Port 0 binds to a free port, which Port() then tells.
  explicit UdpEndpoint(std::uint16_t port, Buffers buffers = {});
  ~UdpEndpoint();
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  // Binds and starts the threads; throws EndpointError with the system's message.
  // `onStop` runs in Stop once the handler has ended: it ends the work the handler handed on.
  void Activate(Handler handler, std::function<void()> onStop = {});
  // Sends `data` as one datagram to a numeric IPv4 address without waiting; false when the
  // system's send buffer had no room for it (UdpSocket::SendTo). Throws EndpointError.
  bool Send(const std::string& host, std::uint16_t port, std::string_view data);
  // Stops both threads and closes the socket; safe to call more than once. Datagrams still
  // queued are dropped.
  void Stop();

  bool Active() const { return socket_.IsOpen(); }
  std::uint16_t Port() const { return port_; }
  int ReceiveBufferAsked() const { return buffers_.system; }
  // What the system granted at Activate, in bytes as it reports them.
  int ReceiveBufferGranted() const { return socket_.ReceiveBufferGranted(); }
  // Datagrams lost since Activate, by the system or the queue; counted as soon as the reader
  // learns of them, before their log entry. Any thread.
  std::uint64_t LostDatagrams() const { return lost_.load(std::memory_order_acquire); }
  // Datagrams Send handed to the system since the endpoint was made. Any thread.
  std::uint64_t SentDatagrams() const { return sent_.load(std::memory_order_relaxed); }
  // Datagrams the reader took from the system since Activate. Any thread.
  std::uint64_t ReceivedDatagrams() const { return received_.load(std::memory_order_relaxed); }
  // When the reader last took datagrams from the system (the clock's start before the first).
  // Any thread.
  std::chrono::steady_clock::time_point LastReceived() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastReceived_.load(std::memory_order_relaxed)));
  }
  // Bytes waiting in the system's receive buffer now, where the system tells (UdpSocket).
  // Any thread while the endpoint is active.
  std::optional<std::size_t> QueuedBytes() const { return socket_.QueuedBytes(); }

 private:
  void Read();
  void HandleQueued();

  std::uint16_t port_;
  const Buffers buffers_;
  UdpSocket socket_;
  DatagramQueue queue_;
  Handler handler_;
  std::function<void()> onStop_;
  std::atomic<std::uint64_t> lost_{0};
  std::atomic<std::uint64_t> sent_{0};
  std::atomic<std::uint64_t> received_{0};
  std::atomic<std::chrono::steady_clock::rep> lastReceived_{0};
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  std::thread handlerThread_;
};

}  // namespace lanspotter
