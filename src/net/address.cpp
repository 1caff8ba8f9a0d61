#include "net/address.h"

#include <charconv>
#include <optional>

namespace lanspotter {

namespace {

// A whole part in the signed 32-bit range, with an optional sign and nothing else.
std::optional<std::int32_t> ReadPart(std::string_view part) {
  if (!part.empty() && part.front() == '+') {
    part.remove_prefix(1);
    if (!part.empty() && (part.front() == '-' || part.front() == '+')) {
      return std::nullopt;
    }
  }
  std::int32_t value = 0;
  const char* end = part.data() + part.size();
  auto [ptr, ec] = std::from_chars(part.data(), end, value);
  if (part.empty() || ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::uint32_t TextToAddress(std::string_view text) {
  std::uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    std::string_view part;
    if (i < 3) {
      const auto dot = text.find('.');
      if (dot == std::string_view::npos) {
        return 0;
      }
      part = text.substr(0, dot);
      text.remove_prefix(dot + 1);
    } else {
      part = text;
    }
    const auto value = ReadPart(part);
    if (!value) {
      return 0;
    }
    result = (result << 8) | (static_cast<std::uint32_t>(*value) & 0xFFu);
  }
  return result;
}

std::string AddressToText(std::uint32_t value) {
  return std::to_string((value >> 24) & 0xFFu) + "." + std::to_string((value >> 16) & 0xFFu) + "." +
         std::to_string((value >> 8) & 0xFFu) + "." + std::to_string(value & 0xFFu);
}

}  // namespace lanspotter
