#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "net/broadcast_targets.h"

namespace lanspotter {

// The largest subnet whose addresses are asked one by one after lost replies: a /20, 4,094
// addresses. A larger one is asked by its broadcast address again.
inline constexpr int kLargestSweptPrefix = 20;

// The most addresses of one subnet asked one by one in a pass. Each takes an entry in the
// system's neighbour table, which holds 1,024 on a stock Linux (gc_thresh3) for the whole
// machine; a subnet with more silent addresses is asked by its broadcast address again, and
// swept once a pass has left fewer.
inline constexpr std::size_t kMostSweptAddresses = 768;

// What a pass after lost replies asks: the addresses of the directly attached subnets that have
// not answered, one PING each, and the broadcast addresses of the targets that cannot be swept
// (larger subnets, targets from the interfaces file, whose subnet is not known).
struct SweepPlan {
  std::vector<std::uint32_t> unicast;
  std::vector<std::string> broadcasts;
};

// Attached: a target whose prefix length came from the interface's mask and whose name is the
// machine's own address inside that subnet. Its hosts (network and broadcast address left out)
// are asked unless `answered` holds them or they are the machine's own; each once, in ascending
// order; more than kMostSweptAddresses of them: the broadcast address instead. With no target at
// all the limited broadcast is all there is to ask again.
SweepPlan PlanSweep(const std::vector<BroadcastTarget>& targets,
                    const std::unordered_set<std::uint32_t>& answered);

}  // namespace lanspotter
