#pragma once

#include <string>
#include <vector>

namespace lanspotter {

// One item of the network stack's list of local addresses.
struct LocalAddress {
  bool IsIPv4 = false;
  std::string Address;  // dotted for IPv4
  std::string Netmask;  // dotted for IPv4
};

// The machine's local addresses, IPv4 and IPv6, in the system's order. Throws
// std::runtime_error with the system's message when the list cannot be had.
std::vector<LocalAddress> ListLocalAddresses();

}  // namespace lanspotter
