#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lanspotter {

struct EndpointError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The operating system's side of the UDP endpoint: one IPv4 datagram socket and a wake-up for
// the thread that waits on it. Each platform has a file of its own (udp_socket_posix.cpp,
// udp_socket_win.cpp); the threads, the queue between them and the loss accounting are in
// udp_endpoint.cpp and datagram_queue.cpp.
class UdpSocket {
 public:
  // Takes one received datagram: the sender's dotted address and the bytes.
  using Sink = std::function<void(const std::string& sender, std::string_view bytes)>;

  // Longer datagrams arrive cut to this size.
  static constexpr std::size_t kReceiveBufferSize = 8192;
  // At most this many datagrams are taken by one ReceiveQueued.
  static constexpr std::size_t kDatagramsPerRead = 64;

  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to 0.0.0.0:port with broadcast allowed, so that no other socket can share the port,
  // and asks for a system receive buffer of `receiveBuffer` bytes; returns the bound port (the
  // free one chosen for port 0). Throws EndpointError.
  std::uint16_t Open(std::uint16_t port, int receiveBuffer);
  bool IsOpen() const { return state_ != nullptr; }
  // The receive buffer the system granted, in bytes as it reports them (0 if it does not tell).
  int ReceiveBufferGranted() const;
  // One datagram to a numeric IPv4 address, without waiting: false when the system cannot take
  // it now (its send buffer is full, e.g. of datagrams that wait for an address nobody holds to
  // be resolved). Throws EndpointError on any other failure.
  bool SendTo(const std::string& host, std::uint16_t port, std::string_view data);
  // Blocks until a datagram is queued (true), or until Wake was called or waiting failed
  // (false). A wake-up wins over queued datagrams.
  bool WaitReadable();
  // Hands the datagrams queued now, at most kDatagramsPerRead, to `sink` in arrival order
  // without waiting; returns how many.
  std::size_t ReceiveQueued(const Sink& sink);
  // The system's running count of datagrams it dropped on this socket (its receive buffer was
  // full), as known after the last ReceiveQueued; wraps around at 2^32. Stays 0 on a system
  // that does not tell (Windows).
  std::uint32_t DropsSoFar() const;
  // Bytes of the datagrams waiting in the system's receive buffer (what counts against the
  // granted size); none on a system that does not tell (Windows). Any thread while open.
  std::optional<std::size_t> QueuedBytes() const;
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
