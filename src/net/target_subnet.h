#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanspotter {

// The block of addresses that one broadcast target stands for: the senders its PINGs can reach.
struct TargetSubnet {
  std::uint32_t network = 0;
  int prefixLength = 32;
  // The block's broadcast address, or none for a single host (a unicast target).
  std::optional<std::uint32_t> broadcast;

  bool Contains(std::uint32_t address) const;
  bool operator==(const TargetSubnet&) const = default;
};

// The block of the target entry key=value. With the subnet's prefix length (known from the
// interface's mask) the block is exact. Without it: a value ending in .255 octets is the
// broadcast of the block those octets span (x.y.z.255 a /24, x.y.255.255 a /16); a value that
// ends in fewer one bits is the broadcast of the block they span only when the key is another
// address inside that block (10.0.0.9=10.0.0.15 a /28); any other value is a single host (a
// unicast target). None for a value that is no dotted address, or for 255.255.255.255.
std::optional<TargetSubnet> SubnetOfTarget(std::string_view key, std::string_view value,
                                           std::optional<int> prefixLength = std::nullopt);

// The prefix length of a contiguous dotted netmask, or none.
std::optional<int> PrefixLengthOfMask(std::string_view netmask);

// Strict dotted-quad IPv4 text to a number, or none.
std::optional<std::uint32_t> ParseDottedAddress(std::string_view text);

// Addresses that never send a real reply: 0.0.0.0/8, multicast and the reserved 240/4 block
// (255.255.255.255 included).
bool IsUnusableSender(std::uint32_t address);
bool IsLoopback(std::uint32_t address);

}  // namespace lanspotter
