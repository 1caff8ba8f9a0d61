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

// One broadcast target: the address it belongs to (one of the machine's own, or a name from
// the interfaces file) and the address the PINGs go to.
struct BroadcastTarget {
  std::string name;
  std::string broadcast;
  // The interface's mask, when known: it makes the subnet behind the target exact.
  std::optional<int> prefixLength;

  bool operator==(const BroadcastTarget&) const = default;
};

// The broadcast targets of discovery, keyed by name. Only grows. Read on the listener thread
// (own-address test) while the GUI thread adds, so every access takes the lock.
class BroadcastTargetList {
 public:
  // Adds a target unless its name is there already (see SubnetOfTarget for `prefixLength`).
  // A name holding "=" is cut there, the rest going to the broadcast address, as the
  // interfaces file's "name=broadcast" lines read.
  void AddTarget(std::string_view name, std::string_view broadcast,
                 std::optional<int> prefixLength = std::nullopt);

  std::size_t Count() const;
  std::vector<BroadcastTarget> Targets() const;
  // A target as the interfaces file writes it: "name=broadcast".
  std::string Entry(std::size_t index) const;
  std::string Broadcast(std::size_t index) const;
  // The index of the first entry whose key equals `key`, ignoring letter case; -1 if none.
  int IndexOfName(std::string_view key) const;
  std::vector<std::string> Entries() const;
  std::vector<std::string> Broadcasts() const;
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
  std::vector<BroadcastTarget> targets_;
  // Each name in lower case, with the index of its target: an interfaces file of many lines is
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
void RefreshTargets(BroadcastTargetList& list, const TargetSources& sources);

// The rescan command: refresh, then log the broadcast addresses joined by ", " under
// "SubnetBroadIPs".
void RescanTargets(BroadcastTargetList& list, const TargetSources& sources);

}  // namespace lanspotter
