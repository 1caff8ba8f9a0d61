#include "discovery/sweep_plan.h"

#include <algorithm>
#include <optional>

#include "net/target_subnet.h"

namespace lanspotter {

namespace {

// The subnet of a target that may be swept, or none.
std::optional<TargetSubnet> AttachedSubnet(const BroadcastTarget& target) {
  if (!target.prefixLength || *target.prefixLength < kLargestSweptPrefix ||
      *target.prefixLength > 30) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> own = ParseDottedAddress(target.name);
  const std::optional<TargetSubnet> subnet =
      SubnetOfTarget(target.name, target.broadcast, target.prefixLength);
  if (!own || !subnet || !subnet->broadcast || !subnet->Contains(*own) || *own == subnet->network ||
      *own == *subnet->broadcast) {
    return std::nullopt;
  }
  return subnet;
}

}  // namespace

SweepPlan PlanSweep(const std::vector<BroadcastTarget>& targets,
                    const std::unordered_set<std::uint32_t>& answered) {
  SweepPlan plan;
  if (targets.empty()) {
    plan.broadcasts.push_back("255.255.255.255");
    return plan;
  }
  std::unordered_set<std::uint32_t> own;
  for (const BroadcastTarget& target : targets) {
    if (const std::optional<std::uint32_t> address = ParseDottedAddress(target.name)) {
      own.insert(*address);
    }
  }
  for (const BroadcastTarget& target : targets) {
    const std::optional<TargetSubnet> subnet = AttachedSubnet(target);
    if (!subnet) {
      plan.broadcasts.push_back(target.broadcast);
      continue;
    }
    std::vector<std::uint32_t> silent;
    for (std::uint32_t host = subnet->network + 1; host < *subnet->broadcast; ++host) {
      if (!answered.contains(host) && !own.contains(host)) {
        silent.push_back(host);
      }
    }
    if (silent.size() > kMostSweptAddresses) {
      plan.broadcasts.push_back(target.broadcast);
      continue;
    }
    plan.unicast.insert(plan.unicast.end(), silent.begin(), silent.end());
  }
  // Two addresses of the machine in one subnet: its hosts are asked once.
  std::sort(plan.unicast.begin(), plan.unicast.end());
  plan.unicast.erase(std::unique(plan.unicast.begin(), plan.unicast.end()), plan.unicast.end());
  std::sort(plan.broadcasts.begin(), plan.broadcasts.end());
  plan.broadcasts.erase(std::unique(plan.broadcasts.begin(), plan.broadcasts.end()),
                        plan.broadcasts.end());
  return plan;
}

}  // namespace lanspotter
