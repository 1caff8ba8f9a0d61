#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace lanspotter {

// How a UDP socket is to be opened and bound.
struct UdpBindRequest {
  // Dotted IPv4 address to bind to; empty for every address of the host.
  std::string address;
  // 0 takes a free port.
  std::uint16_t port = 0;
  // Allows sending to broadcast addresses.
  bool broadcast = false;
  // Lets other sockets bind the same port (SO_REUSEADDR), as simulators on one host do. The
  // program's own endpoint never shares: a second instance must fail to bind.
  bool sharePort = false;
  // Each received datagram tells how many the system has dropped on the socket so far.
  bool countDrops = false;
  // Receive buffer in bytes to ask for (the system caps it); 0 keeps the system's default.
  int receiveBuffer = 0;
};

// Opening failed; the text names the step and the system's reason, e.g. "Could not bind socket
// to port 15192: Address already in use".
struct UdpBindError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A close-on-exec IPv4 datagram socket, bound as `request` asks; its descriptor. The port it
// got (the free one chosen for port 0) goes to `boundPort` when given. Throws UdpBindError.
int OpenBoundUdpSocket(const UdpBindRequest& request, std::uint16_t* boundPort = nullptr);

}  // namespace lanspotter
