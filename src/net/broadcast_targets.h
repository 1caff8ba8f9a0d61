#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/interfaces.h"
#include "net/local_addresses.h"

namespace lanspotter {

// The broadcast targets of discovery: entries "key=broadcast", keyed by one of the machine's
// own addresses. Only grows. Read on the listener thread (own-address test) while the GUI
// thread adds, so every access takes the lock.
class BroadcastTargetList {
 public:
  // `prefixLength`, when the interface's mask is known, makes the subnet behind the entry exact
  // (see SubnetOfTarget).
  void AddSubnetBroadIP(std::string_view key, std::string_view broadcast,
                        std::optional<int> prefixLength = std::nullopt);

  std::size_t Count() const;
  std::string Entry(std::size_t index) const;
  // The text after the first "=" of the entry.
  std::string Value(std::size_t index) const;
  // The index of the first entry whose key equals `key`, ignoring letter case; -1 if none.
  int IndexOfName(std::string_view key) const;
  std::vector<std::string> Entries() const;
  std::vector<std::string> Values() const;
  // Whether a datagram from `sender` may be recorded or probed: a dotted address inside the
  // block of some entry (see SubnetOfTarget), and none of 0.0.0.0/8, multicast, 240/4 or an
  // entry's broadcast address. Loopback senders count only while every block is loopback (a
  // machine whose one network is its loopback: a device simulator on it is all there can be).
  bool AdmitsSender(std::string_view sender) const;

  // Empties the list, as at program start.
  void Reset();

 private:
  int IndexOfNameLocked(std::string_view key) const;

  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  // Each key in lower case, with the index of its entry: an interfaces file of many lines is
  // merged in linear time.
  std::unordered_map<std::string, std::size_t> index_;
  // The entries' blocks: network addresses per prefix length, for a lookup per datagram that
  // does not grow with the number of entries.
  std::array<std::unordered_set<std::uint32_t>, 33> networks_;
  std::unordered_set<std::uint32_t> broadcasts_;
  std::size_t loopbackBlocks_ = 0;
  std::size_t otherBlocks_ = 0;
};

// Address OR NOT netmask, as dotted text; empty after a logged failure.
std::string SubnetBroadcastAddress(std::string_view address, std::string_view netmask);

// Where a rescan looks for addresses; tests hand in their own.
struct TargetSources {
  std::function<std::vector<LocalAddress>()> localAddresses = ListLocalAddresses;
  std::function<bool(NetworkInterfaceList&)> enumerateInterfaces = EnumerateInterfaces;
};

// Adds the targets of the current interfaces: the local address list, else the interface
// query, else the fixed home-network subnets.
void RefreshSubnetBroadIPs(BroadcastTargetList& list, const TargetSources& sources);

// The rescan command: refresh, then log the values joined by ", " under "SubnetBroadIPs".
void RescanNetworkInterfaces(BroadcastTargetList& list, const TargetSources& sources);

}  // namespace lanspotter
