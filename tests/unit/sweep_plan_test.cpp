#include "discovery/sweep_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "discovery/unicast_sweep.h"
#include "net/address.h"
#include "net/target_subnet.h"

namespace lanspotter {
namespace {

std::uint32_t A(const char* dotted) {
  return *ParseDottedAddress(dotted);
}

std::vector<std::string> Texts(const std::vector<std::uint32_t>& addresses) {
  std::vector<std::string> texts;
  for (std::uint32_t address : addresses) {
    texts.push_back(AddressToText(address));
  }
  return texts;
}

TEST(SweepPlan, AsksTheSilentHostsOfAttachedSubnetsAndBroadcastsToTheRest) {
  struct Case {
    const char* name;
    std::vector<BroadcastTarget> targets;
    std::unordered_set<std::uint32_t> answered;
    std::vector<std::string> unicast;
    std::vector<std::string> broadcasts;
  };
  const Case cases[] = {
      {"a /29: its hosts but the machine's own and those that answered",
       {{"10.0.0.3", "10.0.0.7", 29}},
       {A("10.0.0.1"), A("10.0.0.5")},
       {"10.0.0.2", "10.0.0.4", "10.0.0.6"},
       {}},
      {"two addresses of the machine in one subnet: each host once, neither own address",
       {{"10.0.0.1", "10.0.0.7", 29}, {"10.0.0.2", "10.0.0.7", 29}},
       {},
       {"10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"},
       {}},
      {"larger than a /20: asked by its broadcast address",
       {{"10.2.0.1", "10.2.31.255", 19}, {"10.3.0.1", "10.3.255.255", 16}},
       {},
       {},
       {"10.2.31.255", "10.3.255.255"}},
      {"a target from the interfaces file has no known subnet: never swept",
       {{"lab", "10.3.0.255", std::nullopt}, {"10.4.0.9", "10.4.0.255", std::nullopt}},
       {},
       {},
       {"10.3.0.255", "10.4.0.255"}},
      {"a name outside its subnet, or the subnet's own broadcast: not attached",
       {{"10.5.1.1", "10.5.0.3", 30}, {"10.6.0.3", "10.6.0.3", 30}},
       {},
       {},
       {"10.5.0.3", "10.6.0.3"}},
      {"a /31 and a /32 hold no host to ask",
       {{"10.7.0.0", "10.7.0.1", 31}, {"10.8.0.1", "10.8.0.1", 32}},
       {},
       {},
       {"10.7.0.1", "10.8.0.1"}},
      {"no target at all: the limited broadcast again", {}, {}, {}, {"255.255.255.255"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SweepPlan plan = PlanSweep(c.targets, c.answered);
    EXPECT_EQ(Texts(plan.unicast), c.unicast);
    EXPECT_EQ(plan.broadcasts, c.broadcasts);
  }
}

TEST(SweepPlan, ASlash20IsSweptOnceFewEnoughAddressesAreSilent) {
  const std::vector<BroadcastTarget> lan = {{"10.78.0.1", "10.78.15.255", 20}};
  std::unordered_set<std::uint32_t> answered;
  // All but kMostSweptAddresses + 1 of its 4,093 other hosts answered: one too many to sweep.
  const std::uint32_t first = A("10.78.0.2");
  for (std::uint32_t host = first; host < first + 4093 - (kMostSweptAddresses + 1); ++host) {
    answered.insert(host);
  }
  SweepPlan plan = PlanSweep(lan, answered);
  EXPECT_TRUE(plan.unicast.empty());
  EXPECT_EQ(plan.broadcasts, std::vector<std::string>{"10.78.15.255"});
  answered.insert(A("10.78.15.254"));
  plan = PlanSweep(lan, answered);
  ASSERT_EQ(plan.unicast.size(), kMostSweptAddresses);
  EXPECT_EQ(AddressToText(plan.unicast.back()), "10.78.15.253");
  EXPECT_TRUE(plan.broadcasts.empty());
}

TEST(SweepPacing, AQuarterOfWhatTheBufferHoldsMayBeOnItsWay) {
  struct Case {
    int granted;
    std::size_t window;
    std::size_t queueLimit;
  };
  // Debian's stock cap (twice 212,992 granted), a large buffer, and one too small to count on.
  for (const Case& c : {Case{425984, 104, 106496}, Case{8388608, 2048, 2097152}, Case{0, 8, 0}}) {
    SCOPED_TRACE(c.granted);
    const SweepPacing pacing = SweepPacing::ForBuffer(c.granted);
    EXPECT_EQ(pacing.window, c.window);
    EXPECT_EQ(pacing.queueLimit, c.queueLimit);
  }
}

}  // namespace
}  // namespace lanspotter
