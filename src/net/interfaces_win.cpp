// The interface query of Windows: WSAIoctl(SIO_GET_INTERFACE_LIST) gives every IPv4 entry with
// its flags, address, broadcast address and netmask in one INTERFACE_INFO record.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <ws2tcpip.h>

#include <vector>

#include "net/interfaces.h"

namespace lanspotter {

namespace {

std::string Dotted(u_long networkOrder) {
  in_addr address{};
  address.s_addr = networkOrder;
  return inet_ntoa(address);
}

// Asks for the list with a buffer that doubles until every entry fits. Windows refuses a
// buffer that is too small (WSAEFAULT), and a full buffer may mean entries were left out.
bool QueryInterfaceList(SOCKET s, std::vector<INTERFACE_INFO>& entries) {
  std::size_t capacity = 16;
  for (;;) {
    entries.assign(capacity, INTERFACE_INFO{});
    const auto bytes = static_cast<DWORD>(capacity * sizeof(INTERFACE_INFO));
    DWORD returned = 0;
    const bool failed = WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, entries.data(), bytes,
                                 &returned, nullptr, nullptr) == SOCKET_ERROR;
    const int error = failed ? WSAGetLastError() : 0;
    if (failed && error != WSAEFAULT && error != WSAENOBUFS) {
      entries.clear();
      return false;
    }
    const std::size_t filled = returned / sizeof(INTERFACE_INFO);
    if (!failed && filled < capacity) {
      entries.resize(filled);
      return true;
    }
    if (capacity >= 65536) {
      entries.clear();
      return false;
    }
    capacity *= 2;
  }
}

}  // namespace

std::string MachineName() {
  char name[16] = {};
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name) : std::string();
}

bool EnumerateInterfaces(NetworkInterfaceList& list) {
  list.clear();
  WSADATA data;
  WSAStartup(MAKEWORD(2, 0), &data);
  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) {
    WSACleanup();
    return false;
  }
  std::vector<INTERFACE_INFO> entries;
  if (QueryInterfaceList(s, entries)) {
    for (const INTERFACE_INFO& info : entries) {
      // Bitwise operations on the values in network byte order give the same octets.
      const u_long a = info.iiAddress.AddressIn.sin_addr.s_addr;
      const u_long m = info.iiNetmask.AddressIn.sin_addr.s_addr;
      NetworkInterface entry;
      entry.MachineName = MachineName();
      entry.Address = Dotted(a);
      entry.Netmask = Dotted(m);
      entry.Network = Dotted(a & m);
      entry.ReportedBroadcast = Dotted(info.iiBroadcastAddress.AddressIn.sin_addr.s_addr);
      entry.Broadcast = Dotted((a & m) | ~m);
      entry.IsUp = (info.iiFlags & IFF_UP) != 0;
      entry.CanBroadcast = (info.iiFlags & IFF_BROADCAST) != 0;
      entry.IsLoopback = (info.iiFlags & IFF_LOOPBACK) != 0;
      list.push_back(std::move(entry));
    }
  }
  closesocket(s);
  WSACleanup();
  return true;
}

}  // namespace lanspotter
