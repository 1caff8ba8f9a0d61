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

std::optional<std::uint32_t> ReadDottedIPv4(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = at;
    std::uint32_t value = 0;
    while (end < text.size() && end - at < 4 && text[end] >= '0' && text[end] <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(text[end] - '0');
      ++end;
    }
    const std::size_t digits = end - at;
    if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[at] == '0')) {
      return std::nullopt;
    }
    address = (address << 8) | value;
    ++parts;
    if (end == text.size()) {
      return parts == 4 ? std::optional(address) : std::nullopt;
    }
    if (text[end] != '.' || parts == 4) {
      return std::nullopt;
    }
    at = end + 1;
  }
}

bool IsDottedIPv4(std::string_view text) {
  return ReadDottedIPv4(text).has_value();
}

}  // namespace lanspotter
