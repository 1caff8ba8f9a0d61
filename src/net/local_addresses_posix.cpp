#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "net/local_addresses.h"

namespace lanspotter {

namespace {

std::string Dotted(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) {
    return {};
  }
  sockaddr_in in{};
  std::memcpy(&in, address, sizeof in);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

std::vector<LocalAddress> ListLocalAddresses() {
  ifaddrs* head = nullptr;
  if (getifaddrs(&head) != 0) {
    throw std::runtime_error(std::strerror(errno));
  }
  std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(head, &freeifaddrs);
  std::vector<LocalAddress> result;
  for (const ifaddrs* item = head; item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr == nullptr) {
      continue;
    }
    if (item->ifa_addr->sa_family == AF_INET) {
      result.push_back({true, Dotted(item->ifa_addr), Dotted(item->ifa_netmask)});
    } else if (item->ifa_addr->sa_family == AF_INET6) {
      result.push_back({false, {}, {}});
    }
  }
  return result;
}

}  // namespace lanspotter
