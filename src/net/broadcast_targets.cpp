#include "net/broadcast_targets.h"

#include <exception>

#include "diag/event_log.h"
#include "net/address.h"
#include "net/target_subnet.h"
#include "util/text.h"

namespace lanspotter {

namespace {

std::string_view KeyOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

std::string ValueOf(std::string_view entry) {
  const auto eq = entry.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(entry.substr(eq + 1));
}

// Source 1: the network stack's list of local addresses. True when it held an IPv4 address.
bool AddLocalAddressTargets(BroadcastTargetList& list, const TargetSources& sources) {
  bool found = false;
  std::string summary;
  try {
    for (const LocalAddress& item : sources.localAddresses()) {
      if (!item.IsIPv4) {
        continue;
      }
      const std::string broadcast = SubnetBroadcastAddress(item.Address, item.Netmask);
      summary.append(broadcast).append(" ");
      list.AddSubnetBroadIP(item.Address, broadcast, PrefixLengthOfMask(item.Netmask));
      found = true;
    }
  } catch (const std::exception& e) {
    LogEvent(LogLevel::Error, "id", e.what());
  }
  if (summary.empty()) {
    LogEvent(LogLevel::Warning, "id", "empty");
  } else {
    LogEvent(LogLevel::Info, "id", summary);
  }
  return found;
}

// Source 2: the operating system's interface query.
bool AddInterfaceBroadcasts(BroadcastTargetList& list, const TargetSources& sources) {
  bool found = false;
  std::string summary;
  try {
    NetworkInterfaceList interfaces;
    if (sources.enumerateInterfaces(interfaces)) {
      for (const NetworkInterface& entry : interfaces) {
        if (entry.IsLoopback || entry.Address == "0.0.0.0") {
          continue;
        }
        summary.append(entry.Broadcast).append(" ");
        list.AddSubnetBroadIP(entry.Address, entry.Broadcast, PrefixLengthOfMask(entry.Netmask));
        found = true;
      }
    }
  } catch (const std::exception& e) {
    LogEvent(LogLevel::Error, "win", e.what());
  }
  if (summary.empty()) {
    LogEvent(LogLevel::Warning, "win", "empty");
  } else {
    LogEvent(LogLevel::Debug, "win", summary);
  }
  return found;
}

// Source 3: the usual home-network subnets, when nothing else is known.
void AddFallbackTargets(BroadcastTargetList& list) {
  list.AddSubnetBroadIP("192.168.0.0", "192.168.0.255", 24);
  list.AddSubnetBroadIP("192.168.1.0", "192.168.1.255", 24);
  list.AddSubnetBroadIP("192.168.178.0", "192.168.178.255", 24);
  LogEvent(LogLevel::Debug, "fa", "fallback 192.168.0.255 192.168.1.255 192.168.178.255");
}

}  // namespace

void BroadcastTargetList::AddSubnetBroadIP(std::string_view key, std::string_view broadcast,
                                           std::optional<int> prefixLength) {
  if (broadcast.empty() || broadcast == "127.0.0.1" || broadcast == "0.0.0.0") {
    return;
  }
  std::lock_guard lock(mutex_);
  if (IndexOfNameLocked(key) >= 0) {
    return;
  }
  std::string entry(key);
  entry.append("=").append(broadcast);
  // A key holding "=" is stored but found under the text before its first "=", as before.
  index_.emplace(FoldAsciiCase(KeyOf(entry)), entries_.size());
  entries_.push_back(std::move(entry));
  if (const std::optional<TargetSubnet> subnet = SubnetOfTarget(key, broadcast, prefixLength)) {
    if (networks_[static_cast<std::size_t>(subnet->prefixLength)].insert(subnet->network).second) {
      ++(IsLoopback(subnet->network) ? loopbackBlocks_ : otherBlocks_);
    }
    if (subnet->broadcast) {
      broadcasts_.insert(*subnet->broadcast);
    }
  }
}

bool BroadcastTargetList::AdmitsSender(std::string_view sender) const {
  const std::optional<std::uint32_t> address = ParseDottedAddress(sender);
  if (!address || IsUnusableSender(*address)) {
    return false;
  }
  std::lock_guard lock(mutex_);
  if (broadcasts_.contains(*address) || (IsLoopback(*address) && otherBlocks_ > 0)) {
    return false;
  }
  for (int length = 0; length <= 32; ++length) {
    const auto& networks = networks_[static_cast<std::size_t>(length)];
    const std::uint32_t mask = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
    if (!networks.empty() && networks.contains(*address & mask)) {
      return true;
    }
  }
  return false;
}

std::size_t BroadcastTargetList::Count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::string BroadcastTargetList::Entry(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < entries_.size() ? entries_[index] : std::string();
}

std::string BroadcastTargetList::Value(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < entries_.size() ? ValueOf(entries_[index]) : std::string();
}

int BroadcastTargetList::IndexOfNameLocked(std::string_view key) const {
  const auto found = index_.find(FoldAsciiCase(key));
  return found == index_.end() ? -1 : static_cast<int>(found->second);
}

int BroadcastTargetList::IndexOfName(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return IndexOfNameLocked(key);
}

std::vector<std::string> BroadcastTargetList::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> BroadcastTargetList::Values() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> values;
  values.reserve(entries_.size());
  for (const std::string& entry : entries_) {
    values.push_back(ValueOf(entry));
  }
  return values;
}

void BroadcastTargetList::Reset() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  index_.clear();
  for (auto& networks : networks_) {
    networks.clear();
  }
  broadcasts_.clear();
  loopbackBlocks_ = 0;
  otherBlocks_ = 0;
}

std::string SubnetBroadcastAddress(std::string_view address, std::string_view netmask) {
  try {
    const std::uint32_t a = TextToAddress(address);
    const std::uint32_t m = TextToAddress(netmask);
    return AddressToText(a | ~m);
  } catch (const std::exception& e) {
    LogEvent(LogLevel::Error, "CalculatSubnetBroadIP", e.what());
    return {};
  }
}

void RefreshSubnetBroadIPs(BroadcastTargetList& list, const TargetSources& sources) {
  if (AddLocalAddressTargets(list, sources)) {
    return;
  }
  if (AddInterfaceBroadcasts(list, sources)) {
    return;
  }
  AddFallbackTargets(list);
}

void RescanNetworkInterfaces(BroadcastTargetList& list, const TargetSources& sources) {
  RefreshSubnetBroadIPs(list, sources);
  std::string joined;
  const std::vector<std::string> values = list.Values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    joined.append(i == 0 ? "" : ", ").append(values[i]);
  }
  if (joined.empty()) {
    LogEvent(LogLevel::Warning, "SubnetBroadIPs", "empty");
  }
  LogEvent(LogLevel::Info, "SubnetBroadIPs", joined);
}

}  // namespace lanspotter
