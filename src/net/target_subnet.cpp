#include "net/target_subnet.h"

#include <algorithm>
#include <bit>
#include <charconv>

namespace lanspotter {

namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFu;

std::uint32_t MaskOf(int prefixLength) {
  return prefixLength == 0 ? 0 : ~std::uint32_t{0} << (32 - prefixLength);
}

TargetSubnet Block(std::uint32_t broadcast, int prefixLength) {
  TargetSubnet subnet;
  subnet.prefixLength = prefixLength;
  subnet.network = broadcast & MaskOf(prefixLength);
  if (prefixLength < 32) {
    subnet.broadcast = broadcast;
  }
  return subnet;
}

}  // namespace

bool TargetSubnet::Contains(std::uint32_t address) const {
  return (address & MaskOf(prefixLength)) == network;
}

std::optional<std::uint32_t> ParseDottedAddress(std::string_view text) {
  std::uint32_t value = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at == end || *at != '.') {
        return std::nullopt;
      }
      ++at;
    }
    unsigned octet = 0;
    const auto [next, error] = std::from_chars(at, end, octet);
    if (error != std::errc() || next == at || next - at > 3 || octet > 255) {
      return std::nullopt;
    }
    value = value << 8 | octet;
    at = next;
  }
  if (at != end) {
    return std::nullopt;
  }
  return value;
}

std::optional<TargetSubnet> SubnetOfTarget(std::string_view key, std::string_view value,
                                           std::optional<int> prefixLength) {
  const std::optional<std::uint32_t> target = ParseDottedAddress(value);
  if (!target || *target == kLimitedBroadcast) {
    return std::nullopt;
  }
  if (prefixLength) {
    return Block(*target, std::clamp(*prefixLength, 1, 32));
  }
  const int trailingOnes = std::countr_one(*target);
  if (trailingOnes >= 8) {
    // Whole octets only: the ones of a network part that ends in a one bit are no host bits.
    return Block(*target, 32 - trailingOnes / 8 * 8);
  }
  const std::optional<std::uint32_t> own = ParseDottedAddress(key);
  if (own && *own != *target && (*own >> trailingOnes) == (*target >> trailingOnes)) {
    return Block(*target, 32 - trailingOnes);
  }
  return Block(*target, 32);
}

std::optional<int> PrefixLengthOfMask(std::string_view netmask) {
  const std::optional<std::uint32_t> mask = ParseDottedAddress(netmask);
  if (!mask || std::countl_one(*mask) + std::countr_zero(*mask) != 32) {
    return std::nullopt;
  }
  return std::countl_one(*mask);
}

bool IsUnusableSender(std::uint32_t address) {
  const std::uint32_t first = address >> 24;
  return first == 0 || first >= 224;
}

bool IsLoopback(std::uint32_t address) {
  return address >> 24 == 127;
}

}  // namespace lanspotter
