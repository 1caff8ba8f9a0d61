#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

#include "net/host_lookup.h"

namespace lanspotter {

std::optional<std::array<std::uint8_t, 16>> IPv6Bytes(const std::string& text) {
  in6_addr address{};
  if (text.size() > INET6_ADDRSTRLEN || inet_pton(AF_INET6, text.c_str(), &address) != 1) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), &address, bytes.size());
  return bytes;
}

HostAddresses LookUpHostBlocking(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found); error != 0) {
    return {{}, "the name " + host + " was not found (" + gai_strerror(error) + ")"};
  }
  HostAddresses result;
  for (const addrinfo* item = found; item != nullptr; item = item->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* address =
        item->ai_family == AF_INET
            ? static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in*>(item->ai_addr)->sin_addr)
        : item->ai_family == AF_INET6
            ? static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in6*>(item->ai_addr)->sin6_addr)
            : nullptr;
    if (address != nullptr && inet_ntop(item->ai_family, address, text, sizeof text) != nullptr) {
      result.addresses.emplace_back(text);
    }
  }
  freeaddrinfo(found);
  if (result.addresses.empty()) {
    result.error = "the name " + host + " has no IPv4 or IPv6 address";
  }
  return result;
}

}  // namespace lanspotter
