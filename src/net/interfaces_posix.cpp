// The interface query of POSIX systems: SIOCGIFCONF for the list, then one ioctl per entry for
// its netmask, flags and broadcast address.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "net/interfaces.h"

namespace lanspotter {

namespace {

std::uint32_t HostOrder(const sockaddr& address) {
  if (address.sa_family != AF_INET) {
    return 0;
  }
  sockaddr_in in{};
  std::memcpy(&in, &address, sizeof in);
  return ntohl(in.sin_addr.s_addr);
}

// Asks for the list with a buffer that doubles until every entry fits: the kernel fills at
// most the buffer, so a full buffer may mean entries were left out.
bool QueryInterfaceList(int fd, std::vector<ifreq>& entries) {
  std::size_t capacity = 16;
  for (;;) {
    entries.assign(capacity, ifreq{});
    ifconf conf{};
    conf.ifc_len = static_cast<int>(capacity * sizeof(ifreq));
    conf.ifc_req = entries.data();
    if (ioctl(fd, SIOCGIFCONF, &conf) != 0) {
      entries.clear();
      return false;
    }
    const std::size_t filled = static_cast<std::size_t>(conf.ifc_len) / sizeof(ifreq);
    if (filled < capacity || capacity >= 65536) {
      entries.resize(filled);
      return true;
    }
    capacity *= 2;
  }
}

}  // namespace

std::string MachineName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    return {};
  }
  return name;
}

bool EnumerateInterfaces(NetworkInterfaceList& list) {
  list.clear();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    return false;
  }
  std::vector<ifreq> entries;
  if (QueryInterfaceList(fd, entries)) {
    for (const ifreq& entry : entries) {
      ifreq query = entry;
      const std::uint32_t address = HostOrder(entry.ifr_addr);
      std::uint32_t netmask = 0;
      std::uint32_t broadcast = 0;
      std::uint32_t flags = 0;
      if (ioctl(fd, SIOCGIFNETMASK, &query) == 0) {
        netmask = HostOrder(query.ifr_netmask);
      }
      query = entry;
      if (ioctl(fd, SIOCGIFFLAGS, &query) == 0) {
        const auto kernelFlags = static_cast<unsigned>(query.ifr_flags);
        flags |= (kernelFlags & IFF_UP) ? kFlagUp : 0;
        flags |= (kernelFlags & IFF_BROADCAST) ? kFlagBroadcast : 0;
        flags |= (kernelFlags & IFF_LOOPBACK) ? kFlagLoopback : 0;
      }
      query = entry;
      if (ioctl(fd, SIOCGIFBRDADDR, &query) == 0) {
        broadcast = HostOrder(query.ifr_broadaddr);
      }
      list.push_back(MakeInterfaceEntry(MachineName(), address, netmask, broadcast, flags));
    }
  }
  close(fd);
  return true;
}

}  // namespace lanspotter
