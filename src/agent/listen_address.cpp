#include "agent/listen_address.h"

#include <algorithm>
#include <charconv>

#include "net/address.h"

namespace lanspotter::agent {

namespace {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || text.front() == '+' || ec != std::errc() || ptr != end || value == 0 ||
      value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// The characters of a numeric IPv6 address (the system's parser judges the rest when binding).
bool LooksLikeIPv6(std::string_view text) {
  return text.find(':') != std::string_view::npos && text.size() <= 45 &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                  c == ':' || c == '.';
         });
}

}  // namespace

std::string ListenAddress::Text() const {
  const std::string portText = std::to_string(port);
  if (host.empty()) {
    return portText;
  }
  if (host.find(':') != std::string::npos) {
    return "[" + host + "]:" + portText;
  }
  return host + ":" + portText;
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  ListenAddress address;
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    const auto port = ParsePort(text);
    if (!port) {
      return std::nullopt;
    }
    address.port = *port;
    return address;
  }
  std::string_view host = text.substr(0, colon);
  const auto port = ParsePort(text.substr(colon + 1));
  if (!port) {
    return std::nullopt;
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!LooksLikeIPv6(host)) {
      return std::nullopt;
    }
  } else if (!IsDottedIPv4(host)) {
    return std::nullopt;
  }
  address.host = std::string(host);
  address.port = *port;
  return address;
}

}  // namespace lanspotter::agent
