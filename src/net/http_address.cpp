#include "net/http_address.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "net/address.h"
#include "net/host_lookup.h"

namespace lanspotter {

namespace {

bool IsHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

bool IsNumberLabel(std::string_view label) {
  if (label.size() > 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
    return std::all_of(label.begin() + 2, label.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  }
  return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// One part of an inet_aton form, at most `limit`.
std::optional<std::uint32_t> ReadAtonPart(std::string_view part, std::uint64_t limit) {
  int base = 10;
  if (part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() > 1 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  if (part.empty() && base != 16) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = std::isdigit(static_cast<unsigned char>(c)) != 0 ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c)) != 0
                          ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                          : base;
    if (digit >= base) {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > limit) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

HttpAddressParse Failure(const std::string& why) {
  return {std::nullopt, why};
}

}  // namespace

std::string HttpAddress::Origin() const {
  return std::string(https ? "https" : "http") + "://" + (ipv6 ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

std::optional<std::uint32_t> ParseInetAton(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos || parts.size() > 4) {
      break;
    }
    start = dot + 1;
  }
  if (parts.size() > 4) {
    return std::nullopt;
  }
  std::uint32_t address = 0;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto part = ReadAtonPart(parts[i], 255);
    if (!part) {
      return std::nullopt;
    }
    address |= *part << (8 * (3 - i));
  }
  // The last part fills the bytes that are left.
  const std::size_t lastBytes = 5 - parts.size();
  const auto last = ReadAtonPart(parts.back(), (std::uint64_t{1} << (8 * lastBytes)) - 1);
  if (!last) {
    return std::nullopt;
  }
  return address | *last;
}

HttpAddressParse ParseHttpAddress(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7f;
      })) {
    return Failure("a space or control character in the address");
  }
  const std::size_t schemeEnd = url.find("://");
  std::string scheme(url.substr(0, std::min(schemeEnd, url.size())));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (schemeEnd == std::string_view::npos || (scheme != "http" && scheme != "https")) {
    return Failure("not an http or https address");
  }
  HttpAddress address;
  address.https = scheme == "https";
  const std::size_t hostStart = schemeEnd + 3;
  const std::size_t hostEnd = std::min(url.find_first_of("/?#", hostStart), url.size());
  std::string_view authority = url.substr(hostStart, hostEnd - hostStart);
  if (authority.find('@') != std::string_view::npos) {
    return Failure("user information in the address");
  }
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return Failure("an IPv6 address without its closing bracket");
    }
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') {
      return Failure("text after the IPv6 address");
    }
    port = rest.empty() ? rest : rest.substr(1);
    address.host = std::string(authority.substr(1, close - 1));
    address.ipv6 = true;
    if (!IsIPv6Text(address.host)) {
      return Failure("not an IPv6 address in the brackets");
    }
  } else {
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
      authority = authority.substr(0, colon);
    }
    if (authority.size() > kMaxHostLength) {
      return Failure("a host longer than " + std::to_string(kMaxHostLength) + " bytes");
    }
    if (!std::all_of(authority.begin(), authority.end(), IsHostCharacter)) {
      return Failure("a host with characters other than letters, digits, '-', '_' and '.'");
    }
    address.host = std::string(authority);
    std::string_view name = authority;
    if (!name.empty() && name.back() == '.') {
      name.remove_suffix(1);
    }
    const std::size_t lastDot = name.rfind('.');
    if (IsNumberLabel(name.substr(lastDot == std::string_view::npos ? 0 : lastDot + 1))) {
      const auto ipv4 = ParseInetAton(name);
      if (!ipv4) {
        return Failure("a host that ends in a number but is no IPv4 address");
      }
      address.host = AddressToText(*ipv4);
    }
  }
  if (address.host.empty()) {
    return Failure("no host");
  }
  address.port = address.https ? 443 : 80;
  if (!port.empty()) {
    int value = 0;
    for (const char c : port) {
      if (std::isdigit(static_cast<unsigned char>(c)) == 0 ||
          (value = value * 10 + (c - '0')) > 65535) {
        return Failure("not a port number after the host");
      }
    }
    if (value == 0) {
      return Failure("port 0");
    }
    address.port = value;
  }
  const std::size_t end = std::min(url.find('#', hostEnd), url.size());
  address.path = std::string(url.substr(hostEnd, end - hostEnd));
  if (address.path.empty() || address.path.front() != '/') {
    address.path.insert(0, "/");
  }
  return {std::move(address), {}};
}

HttpAddressParse ResolveLocation(const HttpAddress& from, std::string_view location) {
  if (location.empty()) {
    return Failure("a redirect without a place to go");
  }
  const std::size_t colon = location.find(':');
  if (colon != std::string_view::npos && colon < location.find_first_of("/?#") &&
      std::all_of(location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; })) {
    return ParseHttpAddress(location);
  }
  const std::string scheme = from.https ? "https:" : "http:";
  if (location.rfind("//", 0) == 0) {
    return ParseHttpAddress(scheme + std::string(location));
  }
  if (location.front() == '/') {
    return ParseHttpAddress(from.Origin() + std::string(location));
  }
  const std::string path = from.path.substr(0, from.path.find('?'));
  if (location.front() == '?') {
    return ParseHttpAddress(from.Origin() + path + std::string(location));
  }
  return ParseHttpAddress(from.Origin() + path.substr(0, path.rfind('/') + 1) +
                          std::string(location));
}

}  // namespace lanspotter
