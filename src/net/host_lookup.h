#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lanspotter {

// The sixteen bytes of IPv6 text (no brackets, no zone); nothing for any other text.
std::optional<std::array<std::uint8_t, 16>> IPv6Bytes(const std::string& text);

inline bool IsIPv6Text(const std::string& text) {
  return IPv6Bytes(text).has_value();
}

// The addresses of `host` as numeric text, or why there are none.
struct HostAddresses {
  std::vector<std::string> addresses;
  std::string error;
};

// The system's name lookup, blocking for as long as the resolver takes.
HostAddresses LookUpHostBlocking(const std::string& host);

// `host` as numeric addresses: dotted IPv4 and IPv6 text as they are, a name through the
// system's lookup. The lookup ignores every time-out of its caller, so it runs on a thread of
// its own that is left behind when `deadline` passes.
HostAddresses LookUpHost(const std::string& host, std::chrono::milliseconds deadline);

// Loopback, unspecified ("this network", 0.0.0.0/8 and ::) or link-local, also as an IPv4
// address mapped into IPv6: an address that leads to this machine or its own link.
bool IsLocalAddress(const std::string& numeric);

}  // namespace lanspotter
