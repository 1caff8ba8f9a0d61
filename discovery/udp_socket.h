#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lanspotter {

struct EndpointError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The operating system's side of the UDP endpoint: one IPv4 datagram socket and a wake-up for
// the thread that waits on it. Each platform has a file of its own (udp_socket_posix.cpp,
// udp_socket_win.cpp); what the endpoint does with the socket is in udp_endpoint.cpp.
class UdpSocket {
 public:
  // Takes one received datagram: the sender's dotted address and the bytes.
  using Sink = std::function<void(const std::string& sender, std::string_view bytes)>;

  // Longer datagrams arrive cut to this size.
  static constexpr std::size_t kReceiveBufferSize = 8192;

  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to 0.0.0.0:port with broadcast allowed, so that no other socket can share the
  // port; returns the bound port (the free one chosen for port 0). Throws EndpointError.
  std::uint16_t Open(std::uint16_t port);
  bool IsOpen() const { return state_ != nullptr; }
  // One datagram to a numeric IPv4 address; throws EndpointError.
  void SendTo(const std::string& host, std::uint16_t port, std::string_view data);
  // Blocks until a datagram is queued (true), or until Wake was called or waiting failed
  // (false). A wake-up wins over queued datagrams.
  bool WaitReadable();
  // Hands a batch of the datagrams queued now to `sink`, in arrival order, without waiting.
  void ReceiveQueued(const Sink& sink);
  // Makes WaitReadable return false from now on; callable from any thread.
  void Wake();
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

inline std::string NotNumericAddressMessage(const std::string& host) {
  return "Not a numeric IPv4 address: \"" + host + "\"";
}

}  // namespace lanspotter
