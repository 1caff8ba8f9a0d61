#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/interfaces.h"
#include "net/local_addresses.h"

namespace lanspotter {

// The broadcast targets of discovery: entries "key=broadcast", keyed by one of the machine's
// own addresses. Only grows. Read on the listener thread (own-address test) while the GUI
// thread adds, so every access takes the lock.
class BroadcastTargetList {
 public:
  void AddSubnetBroadIP(std::string_view key, std::string_view broadcast);

  std::size_t Count() const;
  std::string Entry(std::size_t index) const;
  // The text after the first "=" of the entry.
  std::string Value(std::size_t index) const;
  // The index of the first entry whose key equals `key`, ignoring letter case; -1 if none.
  int IndexOfName(std::string_view key) const;
  std::vector<std::string> Entries() const;
  std::vector<std::string> Values() const;

  // Empties the list, as at program start.
  void Reset();

 private:
  int IndexOfNameLocked(std::string_view key) const;

  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  // Each key in lower case, with the index of its entry: an interfaces file of many lines is
  // merged in linear time.
  std::unordered_map<std::string, std::size_t> index_;
};

BroadcastTargetList& SubnetBroadIPs();

// Address OR NOT netmask, as dotted text; empty after a logged failure.
std::string CalculatSubnetBroadIP(std::string_view address, std::string_view netmask);

// Where a rescan looks for addresses; tests hand in their own.
struct TargetSources {
  std::function<std::vector<LocalAddress>()> localAddresses = ListLocalAddresses;
  std::function<bool(tNetworkInterfaceList&)> enumerateInterfaces = EnumerateInterfaces;
};

// Adds the targets of the current interfaces: the local address list, else the interface
// query, else the fixed home-network subnets.
void RefreshSubnetBroadIPs(BroadcastTargetList& list, const TargetSources& sources);
void RefreshSubnetBroadIPs();

// The rescan command: refresh, then log the values joined by ", " under "SubnetBroadIPs".
void RescanNetworkInterfaces(BroadcastTargetList& list, const TargetSources& sources);
void RescanNetworkInterfaces();

}  // namespace lanspotter
