#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanspotter::agent {

// Where the metrics endpoint listens.
struct ListenAddress {
  // A numeric IPv4 or IPv6 address (without brackets); empty for every address of the machine.
  std::string host;
  std::uint16_t port = 0;

  // As it is written on the command line: "PORT", "ADDRESS:PORT" or "[IPV6]:PORT".
  std::string Text() const;
};

// "PORT", "ADDRESS:PORT" (dotted IPv4) or "[IPV6]:PORT", with a port from 1 to 65535; nullopt
// for anything else, host names included (the endpoint binds to what it is given).
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

}  // namespace lanspotter::agent
