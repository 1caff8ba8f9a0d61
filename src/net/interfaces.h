#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanspotter {

// One IPv4 interface entry as the operating system lists it.
struct NetworkInterface {
  std::string MachineName;
  std::string Address;
  std::string Netmask;
  std::string Network;
  std::string ReportedBroadcast;
  std::string Broadcast;
  bool IsUp = false;
  bool CanBroadcast = false;
  bool IsLoopback = false;

  bool operator==(const NetworkInterface&) const = default;
};

using NetworkInterfaceList = std::vector<NetworkInterface>;

// Interface flag bits as the entries carry them.
inline constexpr std::uint32_t kFlagUp = 0x1;
inline constexpr std::uint32_t kFlagBroadcast = 0x2;
inline constexpr std::uint32_t kFlagLoopback = 0x4;

// Builds one entry from the raw values of the query; addresses in host byte order (first octet
// most significant). Network and Broadcast are computed from address and netmask.
NetworkInterface MakeInterfaceEntry(const std::string& machineName, std::uint32_t address,
                                    std::uint32_t netmask, std::uint32_t reportedBroadcast,
                                    std::uint32_t flags);

// Replaces `list` by the machine's IPv4 interface entries in the system's order. False only
// when no socket could be made for the query; a failed query gives true and an empty list.
bool EnumerateInterfaces(NetworkInterfaceList& list);

// The machine's name as the system gives it; empty when it gives none.
std::string MachineName();

}  // namespace lanspotter
