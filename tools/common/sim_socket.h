#pragma once

#include <netinet/in.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace lanspotter::sim {

// Sends `data` through `fd` with `from`, one of this host's addresses, as its source, so that
// one socket can speak for many simulated devices. False when the system refused.
bool SendFrom(int fd, const in_addr& from, const sockaddr_in& to, std::string_view data);

// Waits up to `wait` for one datagram on `fd`; its sender when it was a "PING".
std::optional<sockaddr_in> ReceivePing(int fd, std::chrono::milliseconds wait);

// A PING with the address it was sent to: one of the host's own, or a broadcast address.
struct ReceivedPing {
  sockaddr_in sender{};
  in_addr destination{};
};

// As ReceivePing, on a socket with IP_PKTINFO enabled: also tells the PING's destination.
std::optional<ReceivedPing> ReceivePingTo(int fd, std::chrono::milliseconds wait);

}  // namespace lanspotter::sim
