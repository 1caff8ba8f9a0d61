// On Windows the tests run under Wine in a namespace of their own (wine-netns.sh) that holds
// loopback and a cable leading nowhere with addresses from 198.18.0.0/15. Anything else in the
// address list means a real network.
// winsock2.h first: iphlpapi.h builds on it.
#include <winsock2.h>

#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "support/netns.h"

namespace lanspotter::test {

bool IsIsolatedNetwork() {
  std::vector<unsigned char> buffer(64 * 1024);
  auto size = static_cast<ULONG>(buffer.size());
  auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
  if (GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, adapters, &size) != NO_ERROR) {
    return false;
  }
  for (const IP_ADAPTER_ADDRESSES* a = adapters; a != nullptr; a = a->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u != nullptr; u = u->Next) {
      const sockaddr* address = u->Address.lpSockaddr;
      if (address->sa_family == AF_INET6) {
        continue;  // the namespace's loopback; no IPv6 datagram is sent by the tests
      }
      sockaddr_in in{};
      std::memcpy(&in, address, sizeof in);
      const unsigned long host = ntohl(in.sin_addr.s_addr);
      const bool loopback = (host >> 24) == 127;
      const bool testBlock = (host >> 17) == (0xC612'0000ul >> 17);  // 198.18.0.0/15
      if (!loopback && !testBlock) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace lanspotter::test
