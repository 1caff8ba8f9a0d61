#include <gtest/gtest.h>

#include <stdexcept>

#include "net/broadcast_targets.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using Lines = std::vector<std::string>;

class TargetsTest : public CoreTest {
 protected:
  BroadcastTargetList list_;
};

TEST_F(TargetsTest, AddKeepsTheFirstEntryPerKeyAndRefusesUselessTargets) {
  list_.AddSubnetBroadIP("10.0.0.5", "10.0.0.255");
  list_.AddSubnetBroadIP("10.0.0.5", "10.0.255.255");
  list_.AddSubnetBroadIP("LAB", "10.1.0.255");
  list_.AddSubnetBroadIP("lab", "10.2.0.255");
  list_.AddSubnetBroadIP("10.0.0.6", "10.0.0.255");
  list_.AddSubnetBroadIP("a", "");
  list_.AddSubnetBroadIP("b", "127.0.0.1");
  list_.AddSubnetBroadIP("c", "0.0.0.0");
  list_.AddSubnetBroadIP("", "10.3.0.255");
  list_.AddSubnetBroadIP("", "10.4.0.255");
  EXPECT_EQ(list_.Entries(),
            (Lines{"10.0.0.5=10.0.0.255", "LAB=10.1.0.255", "10.0.0.6=10.0.0.255", "=10.3.0.255"}));
  EXPECT_EQ(list_.IndexOfName("lab"), 1);
  EXPECT_EQ(list_.IndexOfName("10.0.0.6"), 2);
  EXPECT_EQ(list_.IndexOfName("10.0.0.7"), -1);
  EXPECT_EQ(list_.Value(3), "10.3.0.255");
  EXPECT_TRUE(LogTail().empty());
}

TEST(CalculatSubnetBroadIP, IsAddressOrNotMask) {
  EXPECT_EQ(CalculatSubnetBroadIP("192.168.1.20", "255.255.255.0"), "192.168.1.255");
  EXPECT_EQ(CalculatSubnetBroadIP("127.0.0.1", "255.255.255.255"), "127.0.0.1");
  EXPECT_EQ(CalculatSubnetBroadIP("127.0.0.1", "255.0.0.0"), "127.255.255.255");
  EXPECT_EQ(CalculatSubnetBroadIP("192.168.1.20", "garbage"), "255.255.255.255");
  EXPECT_EQ(CalculatSubnetBroadIP("garbage", "255.255.255.0"), "0.0.0.255");
}

LocalAddress V4(std::string address, std::string mask) {
  return {true, address, mask};
}

TEST_F(TargetsTest, RescanUsesTheFirstSourceThatKnowsAnIPv4Address) {
  struct Case {
    const char* name;
    std::function<std::vector<LocalAddress>()> local;
    std::function<bool(tNetworkInterfaceList&)> query;
    Lines entries;
    Lines log;
  };
  const auto noQuery = [](tNetworkInterfaceList&) -> bool {
    ADD_FAILURE() << "the interface query was not to be asked";
    return false;
  };
  const auto emptyQuery = [](tNetworkInterfaceList& l) {
    l.clear();
    return true;
  };
  const auto queryWith = [](tNetworkInterfaceList entries) {
    return [entries](tNetworkInterfaceList& l) {
      l = entries;
      return true;
    };
  };
  tNetworkInterface loop = MakeInterfaceEntry("m", 0x7F000001u, 0xFF000000u, 0, kFlagLoopback);
  tNetworkInterface unset = MakeInterfaceEntry("m", 0, 0, 0, kFlagUp);
  tNetworkInterface eth = MakeInterfaceEntry("m", 0x0A000205u, 0xFFFFFF00u, 0, 0);
  const Case cases[] = {
      {"local list",
       [] {
         return std::vector<LocalAddress>{{false, "", ""},
                                          V4("127.0.0.1", "255.255.255.255"),
                                          V4("127.0.0.1", "255.0.0.0"),
                                          V4("192.168.1.20", "255.255.255.0")};
       },
       noQuery,
       {"127.0.0.1=127.255.255.255", "192.168.1.20=192.168.1.255"},
       {"[i] id: 127.0.0.1 127.255.255.255 192.168.1.255 "}},
      {"only IPv6, then the query",
       [] {
         return std::vector<LocalAddress>{{false, "", ""}};
       },
       queryWith({loop, unset, eth}),
       {"10.0.2.5=10.0.2.255"},
       {"[w] id: empty", "[b] win: 10.0.2.255 "}},
      {"list fails, query empty, fallback",
       []() -> std::vector<LocalAddress> { throw std::runtime_error("no list"); },
       emptyQuery,
       {"192.168.0.0=192.168.0.255", "192.168.1.0=192.168.1.255", "192.168.178.0=192.168.178.255"},
       {"[e] id: no list", "[w] id: empty", "[w] win: empty",
        "[b] fa: fallback 192.168.0.255 192.168.1.255 192.168.178.255"}},
      {"query throws",
       [] { return std::vector<LocalAddress>{}; },
       [](tNetworkInterfaceList&) -> bool { throw std::runtime_error("query broke"); },
       {"192.168.0.0=192.168.0.255", "192.168.1.0=192.168.1.255", "192.168.178.0=192.168.178.255"},
       {"[w] id: empty", "[e] win: query broke", "[w] win: empty",
        "[b] fa: fallback 192.168.0.255 192.168.1.255 192.168.178.255"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BroadcastTargetList list;
    EventLog().Reset();
    RefreshSubnetBroadIPs(list, TargetSources{c.local, c.query});
    EXPECT_EQ(list.Entries(), c.entries);
    EXPECT_EQ(LogTail(), c.log);
  }
}

TEST_F(TargetsTest, RescansOnlyEverAdd) {
  std::vector<LocalAddress> addresses{V4("10.0.0.5", "255.255.255.0")};
  TargetSources sources{[&] { return addresses; }, [](tNetworkInterfaceList&) { return true; }};
  RescanNetworkInterfaces(list_, sources);
  RescanNetworkInterfaces(list_, sources);
  addresses = {V4("10.0.0.6", "255.255.0.0")};
  RescanNetworkInterfaces(list_, sources);
  EXPECT_EQ(list_.Entries(), (Lines{"10.0.0.5=10.0.0.255", "10.0.0.6=10.0.255.255"}));
  EXPECT_EQ(LogTail(),
            (Lines{"[i] id: 10.0.0.255 ", "[i] SubnetBroadIPs: 10.0.0.255", "[i] id: 10.0.0.255 ",
                   "[i] SubnetBroadIPs: 10.0.0.255", "[i] id: 10.0.255.255 ",
                   "[i] SubnetBroadIPs: 10.0.0.255, 10.0.255.255"}));
}

TEST_F(TargetsTest, AKnownAddressCountsAsFoundAndStopsTheSearch) {
  list_.AddSubnetBroadIP("10.0.0.5", "10.0.0.255");
  TargetSources sources{[] { return std::vector<LocalAddress>{V4("10.0.0.5", "255.0.0.0")}; },
                        [](tNetworkInterfaceList&) -> bool {
                          ADD_FAILURE() << "asked the query";
                          return true;
                        }};
  RefreshSubnetBroadIPs(list_, sources);
  EXPECT_EQ(list_.Entries(), (Lines{"10.0.0.5=10.0.0.255"}));
}

TEST_F(TargetsTest, TheFallbackIsLoggedOnEveryRunButAddedOnce) {
  TargetSources sources{[] { return std::vector<LocalAddress>{}; },
                        [](tNetworkInterfaceList&) { return true; }};
  RescanNetworkInterfaces(list_, sources);
  EventLog().Reset();
  RescanNetworkInterfaces(list_, sources);
  EXPECT_EQ(list_.Count(), 3u);
  EXPECT_EQ(LogTail(),
            (Lines{"[w] id: empty", "[w] win: empty",
                   "[b] fa: fallback 192.168.0.255 192.168.1.255 192.168.178.255",
                   "[i] SubnetBroadIPs: 192.168.0.255, 192.168.1.255, 192.168.178.255"}));
}

}  // namespace
}  // namespace lanspotter::test
