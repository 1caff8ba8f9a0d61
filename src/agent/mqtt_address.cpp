#include "agent/mqtt_address.h"

#include <algorithm>
#include <charconv>

#include "util/text.h"

namespace lanspotter::agent {

namespace {

constexpr std::size_t kMaxHost = 253;
// MQTT carries a user name of up to 65535 bytes; a sane one is much shorter.
constexpr std::size_t kMaxUser = 256;

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

bool IsIpv6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// Visible ASCII but the characters that end the user part or would start a password.
bool IsUserChar(char c) {
  return c > ' ' && c < 0x7f && c != '@' && c != ':' && c != '/';
}

MqttAddressParse Fail(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

std::string MqttAddress::HostAndPort() const {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

MqttAddressParse ParseMqttAddress(std::string_view url) {
  MqttAddress address;
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) {
    return Fail("the broker's address must begin with mqtt:// or mqtts://");
  }
  const std::string_view scheme = url.substr(0, sep);
  if (EqualsIgnoreCase(scheme, "mqtts")) {
    address.tls = true;
  } else if (!EqualsIgnoreCase(scheme, "mqtt")) {
    return Fail("the broker's address must begin with mqtt:// or mqtts://");
  }
  std::string_view rest = url.substr(sep + 3);
  if (!rest.empty() && rest.back() == '/') {
    rest.remove_suffix(1);
  }
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view user = rest.substr(0, at);
    if (user.find(':') != std::string_view::npos) {
      return Fail(
          "the broker's address holds a password, which every user of this machine could read: "
          "give it in the environment variable LANSPOTTER_MQTT_PASSWORD instead");
    }
    if (user.empty() || user.size() > kMaxUser ||
        !std::all_of(user.begin(), user.end(), IsUserChar)) {
      return Fail(
          "the user name of the broker's address is empty, too long or holds characters "
          "other than visible ASCII");
    }
    address.user = std::string(user);
    rest = rest.substr(at + 1);
  }
  std::string_view portText;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) {
      return Fail("the IPv6 address of the broker lacks its ']'");
    }
    const std::string_view host = rest.substr(1, close - 1);
    if (host.size() < 2 || host.size() > 45 || !std::all_of(host.begin(), host.end(), IsIpv6Char) ||
        host.find(':') == std::string_view::npos) {
      return Fail("the broker's IPv6 address is not one");
    }
    address.host = std::string(host);
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        return Fail("the broker's address has something after its host that is not a port");
      }
      portText = rest.substr(1);
      if (portText.empty()) {
        return Fail("the broker's port is empty");
      }
    }
  } else {
    const auto colon = rest.find(':');
    const std::string_view host = rest.substr(0, colon);
    if (host.empty() || host.size() > kMaxHost ||
        !std::all_of(host.begin(), host.end(), IsHostChar)) {
      return Fail(
          "the broker's host must be letters, digits, '-', '_' and '.' (at most 253), or "
          "an IPv6 address in brackets");
    }
    address.host = std::string(host);
    if (colon != std::string_view::npos) {
      portText = rest.substr(colon + 1);
      if (portText.empty()) {
        return Fail("the broker's port is empty");
      }
    }
  }
  address.port = address.tls ? kMqttTlsPort : kMqttPort;
  if (!portText.empty()) {
    int port = 0;
    const char* end = portText.data() + portText.size();
    const auto [ptr, ec] = std::from_chars(portText.data(), end, port);
    if (ec != std::errc() || ptr != end || port < 1 || port > 65535 || portText.front() == '+') {
      return Fail("the broker's port must be a number from 1 to 65535");
    }
    address.port = port;
  }
  return {address, {}};
}

}  // namespace lanspotter::agent
