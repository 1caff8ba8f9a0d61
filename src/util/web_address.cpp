#include "util/web_address.h"

#include <algorithm>
#include <cstdint>

#include "util/text.h"

namespace lanspotter {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' ||
         c == '_';
}

bool IsHexOrColonOrDot(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

// Digits only and at most 65535; an empty port after ':' counts as none, as in URLs.
bool IsPort(std::string_view text) {
  if (text.size() > 5 || !std::all_of(text.begin(), text.end(), IsDigit)) {
    return false;
  }
  unsigned value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

}  // namespace

bool IsWebAddress(std::string_view url) {
  if (std::any_of(url.begin(), url.end(), [](char c) {
        const auto b = static_cast<std::uint8_t>(c);
        return b <= 0x20 || b == 0x7F;
      })) {
    return false;
  }
  std::string_view rest;
  if (url.size() > 7 && EqualsIgnoreCase(url.substr(0, 7), "http://")) {
    rest = url.substr(7);
  } else if (url.size() > 8 && EqualsIgnoreCase(url.substr(0, 8), "https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  std::string_view afterHost;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) {
      return false;
    }
    host = authority.substr(1, close - 1);
    afterHost = authority.substr(close + 1);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHexOrColonOrDot)) {
      return false;
    }
  } else {
    const auto colon = authority.find(':');
    host = authority.substr(0, colon);
    afterHost = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) {
      return false;
    }
  }
  if (afterHost.empty()) {
    return true;
  }
  return afterHost.front() == ':' && IsPort(afterHost.substr(1));
}

std::string DevicePage(std::string_view host) {
  if (host.find(':') != std::string_view::npos) {
    return "http://[" + std::string(host) + "]/";
  }
  return "http://" + std::string(host) + "/";
}

}  // namespace lanspotter
