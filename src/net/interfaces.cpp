#include "net/interfaces.h"

#include "net/address.h"

namespace lanspotter {

NetworkInterface MakeInterfaceEntry(const std::string& machineName, std::uint32_t address,
                                    std::uint32_t netmask, std::uint32_t reportedBroadcast,
                                    std::uint32_t flags) {
  NetworkInterface entry;
  entry.MachineName = machineName;
  entry.Address = AddressToText(address);
  entry.Netmask = AddressToText(netmask);
  entry.Network = AddressToText(address & netmask);
  entry.ReportedBroadcast = AddressToText(reportedBroadcast);
  entry.Broadcast = AddressToText((address & netmask) | ~netmask);
  entry.IsUp = (flags & kFlagUp) != 0;
  entry.CanBroadcast = (flags & kFlagBroadcast) != 0;
  entry.IsLoopback = (flags & kFlagLoopback) != 0;
  return entry;
}

}  // namespace lanspotter
