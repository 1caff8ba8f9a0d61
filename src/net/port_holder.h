#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lanspotter {

// A program that has a socket bound to a port.
struct PortHolder {
  // The program's name as the system lists it, e.g. "lanspotter-scan".
  std::string Program;
  long long ProcessId = 0;
};

// The program on this machine that holds UDP `port` (IPv4 or IPv6), where the system tells it
// to this user: none when the port is free, or the owner cannot be seen.
std::optional<PortHolder> FindUdpPortHolder(std::uint16_t port);

}  // namespace lanspotter
