// The local address list of Windows: GetAdaptersAddresses, adapter by adapter in the system's
// order, each unicast address with the length of its on-link prefix.
// winsock2.h first: the other headers build on it.
#include <winsock2.h>

#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "net/local_addresses.h"
#include "util/system_error_text.h"

namespace lanspotter {

namespace {

std::string Dotted(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

in_addr MaskOfLength(unsigned length) {
  in_addr mask{};
  mask.s_addr = htonl(length == 0 ? 0u : ~0u << (32 - (length > 32 ? 32 : length)));
  return mask;
}

}  // namespace

std::vector<LocalAddress> ListLocalAddresses() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                           GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
  // The list can grow between the call that sizes it and the one that fills it.
  std::vector<unsigned char> buffer(16 * 1024);
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    auto size = static_cast<ULONG>(buffer.size());
    result = GetAdaptersAddresses(AF_UNSPEC, kFlags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
      buffer.resize(size);
    }
  }
  if (result == ERROR_NO_DATA) {
    return {};
  }
  if (result != NO_ERROR) {
    throw std::runtime_error(SystemErrorText(result));
  }
  std::vector<LocalAddress> list;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* item = adapter->FirstUnicastAddress; item != nullptr;
         item = item->Next) {
      const sockaddr* address = item->Address.lpSockaddr;
      if (address == nullptr) {
        continue;
      }
      if (address->sa_family == AF_INET) {
        sockaddr_in in{};
        std::memcpy(&in, address, sizeof in);
        list.push_back({true, Dotted(in.sin_addr), Dotted(MaskOfLength(item->OnLinkPrefixLength))});
      } else if (address->sa_family == AF_INET6) {
        list.push_back({false, {}, {}});
      }
    }
  }
  return list;
}

}  // namespace lanspotter
