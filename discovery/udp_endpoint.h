#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "discovery/udp_socket.h"

namespace lanspotter {

// One IPv4 UDP socket on 0.0.0.0:port that sends (broadcast allowed) and receives on a
// listener thread of its own. Datagrams are handed over one at a time in arrival order.
class UdpEndpoint {
 public:
  // Called on the listener thread with the sender's dotted address and the datagram's bytes.
  using Handler = std::function<void(const std::string& sender, std::string_view bytes)>;

  static constexpr std::size_t kReceiveBufferSize = UdpSocket::kReceiveBufferSize;

  // Port 0 binds to a free port, which Port() then tells.
  explicit UdpEndpoint(std::uint16_t port);
  ~UdpEndpoint();
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  // Binds and starts the listener thread; throws EndpointError with the system's message.
  // `onStop` runs in Stop once the listener has ended: it ends the work the handler handed on.
  void Activate(Handler handler, std::function<void()> onStop = {});
  // Sends `data` as one datagram to a numeric IPv4 address; throws EndpointError.
  void Send(const std::string& host, std::uint16_t port, std::string_view data);
  // Stops the listener thread and closes the socket; safe to call more than once.
  void Stop();

  bool Active() const { return socket_.IsOpen(); }
  std::uint16_t Port() const { return port_; }

 private:
  void Listen();

  std::uint16_t port_;
  UdpSocket socket_;
  Handler handler_;
  std::function<void()> onStop_;
  std::thread listener_;
};

}  // namespace lanspotter
