#include "net/broadcast_targets.h"

#include <exception>

#include "diag/event_log.h"
#include "net/address.h"
#include "net/target_subnet.h"
#include "util/text.h"

namespace lanspotter {

namespace {

std::string EntryOf(const BroadcastTarget& target) {
  return target.name + "=" + target.broadcast;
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
      list.AddTarget(item.Address, broadcast, PrefixLengthOfMask(item.Netmask));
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
        list.AddTarget(entry.Address, entry.Broadcast, PrefixLengthOfMask(entry.Netmask));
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
  list.AddTarget("192.168.0.0", "192.168.0.255", 24);
  list.AddTarget("192.168.1.0", "192.168.1.255", 24);
  list.AddTarget("192.168.178.0", "192.168.178.255", 24);
  LogEvent(LogLevel::Debug, "fa", "fallback 192.168.0.255 192.168.1.255 192.168.178.255");
}

}  // namespace

void BroadcastTargetList::AddTarget(std::string_view name, std::string_view broadcast,
                                    std::optional<int> prefixLength) {
  if (broadcast.empty() || broadcast == "127.0.0.1" || broadcast == "0.0.0.0") {
    return;
  }
  std::lock_guard lock(mutex_);
  if (IndexOfNameLocked(name) >= 0) {
    return;
  }
  BroadcastTarget target{std::string(name), std::string(broadcast), prefixLength};
  if (const auto eq = name.find('='); eq != std::string_view::npos) {
    target.name = std::string(name.substr(0, eq));
    target.broadcast = std::string(name.substr(eq + 1)) + "=" + target.broadcast;
  }
  index_.emplace(FoldAsciiCase(target.name), targets_.size());
  targets_.push_back(std::move(target));
  if (const std::optional<TargetSubnet> subnet = SubnetOfTarget(name, broadcast, prefixLength)) {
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
  return targets_.size();
}

std::vector<BroadcastTarget> BroadcastTargetList::Targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

std::string BroadcastTargetList::Entry(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < targets_.size() ? EntryOf(targets_[index]) : std::string();
}

std::string BroadcastTargetList::Broadcast(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < targets_.size() ? targets_[index].broadcast : std::string();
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
  std::vector<std::string> entries;
  entries.reserve(targets_.size());
  for (const BroadcastTarget& target : targets_) {
    entries.push_back(EntryOf(target));
  }
  return entries;
}

std::vector<std::string> BroadcastTargetList::Broadcasts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> broadcasts;
  broadcasts.reserve(targets_.size());
  for (const BroadcastTarget& target : targets_) {
    broadcasts.push_back(target.broadcast);
  }
  return broadcasts;
}

void BroadcastTargetList::Reset() {
  std::lock_guard lock(mutex_);
  targets_.clear();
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

void RefreshTargets(BroadcastTargetList& list, const TargetSources& sources) {
  if (AddLocalAddressTargets(list, sources)) {
    return;
  }
  if (AddInterfaceBroadcasts(list, sources)) {
    return;
  }
  AddFallbackTargets(list);
}

void RescanTargets(BroadcastTargetList& list, const TargetSources& sources) {
  RefreshTargets(list, sources);
  std::string joined;
  const std::vector<std::string> values = list.Broadcasts();
  for (std::size_t i = 0; i < values.size(); ++i) {
    joined.append(i == 0 ? "" : ", ").append(values[i]);
  }
  if (joined.empty()) {
    LogEvent(LogLevel::Warning, "SubnetBroadIPs", "empty");
  }
  LogEvent(LogLevel::Info, "SubnetBroadIPs", joined);
}

}  // namespace lanspotter
