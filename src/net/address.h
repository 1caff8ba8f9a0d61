#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanspotter {

// Dotted IPv4 text to a number whose most significant byte is the first octet; 0 when the
// text is malformed. A part above 255 keeps its low eight bits (300 gives 44).
std::uint32_t TextToAddress(std::string_view text);

// Exactly four dotted decimal parts of 0..255 without leading zeros, as a send accepts them and
// as the network layer writes a sender: its number (first octet most significant), or nullopt.
std::optional<std::uint32_t> ReadDottedIPv4(std::string_view text);
bool IsDottedIPv4(std::string_view text);

// The four bytes of `value`, most significant first, as dotted decimal text.
std::string AddressToText(std::uint32_t value);

}  // namespace lanspotter
