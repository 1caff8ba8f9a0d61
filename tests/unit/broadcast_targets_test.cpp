#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "net/broadcast_targets.h"
#include "net/target_subnet.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using Lines = std::vector<std::string>;

class TargetsTest : public CoreTest {
 protected:
  BroadcastTargetList list_;
};

TEST_F(TargetsTest, AddKeepsTheFirstEntryPerKeyAndRefusesUselessTargets) {
  list_.AddTarget("10.0.0.5", "10.0.0.255");
  list_.AddTarget("10.0.0.5", "10.0.255.255");
  list_.AddTarget("LAB", "10.1.0.255");
  list_.AddTarget("lab", "10.2.0.255");
  list_.AddTarget("10.0.0.6", "10.0.0.255");
  list_.AddTarget("a", "");
  list_.AddTarget("b", "127.0.0.1");
  list_.AddTarget("c", "0.0.0.0");
  list_.AddTarget("", "10.3.0.255");
  list_.AddTarget("", "10.4.0.255");
  EXPECT_EQ(list_.Entries(),
            (Lines{"10.0.0.5=10.0.0.255", "LAB=10.1.0.255", "10.0.0.6=10.0.0.255", "=10.3.0.255"}));
  EXPECT_EQ(list_.IndexOfName("lab"), 1);
  EXPECT_EQ(list_.IndexOfName("10.0.0.6"), 2);
  EXPECT_EQ(list_.IndexOfName("10.0.0.7"), -1);
  EXPECT_EQ(list_.Broadcast(3), "10.3.0.255");
  EXPECT_TRUE(LogTail().empty());
}

TEST(SubnetBroadcastAddress, IsAddressOrNotMask) {
  EXPECT_EQ(SubnetBroadcastAddress("192.168.1.20", "255.255.255.0"), "192.168.1.255");
  EXPECT_EQ(SubnetBroadcastAddress("127.0.0.1", "255.255.255.255"), "127.0.0.1");
  EXPECT_EQ(SubnetBroadcastAddress("127.0.0.1", "255.0.0.0"), "127.255.255.255");
  EXPECT_EQ(SubnetBroadcastAddress("192.168.1.20", "garbage"), "255.255.255.255");
  EXPECT_EQ(SubnetBroadcastAddress("garbage", "255.255.255.0"), "0.0.0.255");
}

LocalAddress V4(std::string address, std::string mask) {
  return {true, address, mask};
}

TEST_F(TargetsTest, RescanUsesTheFirstSourceThatKnowsAnIPv4Address) {
  struct Case {
    const char* name;
    std::function<std::vector<LocalAddress>()> local;
    std::function<bool(NetworkInterfaceList&)> query;
    Lines entries;
    Lines log;
  };
  const auto noQuery = [](NetworkInterfaceList&) -> bool {
    ADD_FAILURE() << "the interface query was not to be asked";
    return false;
  };
  const auto emptyQuery = [](NetworkInterfaceList& l) {
    l.clear();
    return true;
  };
  const auto queryWith = [](NetworkInterfaceList entries) {
    return [entries](NetworkInterfaceList& l) {
      l = entries;
      return true;
    };
  };
  NetworkInterface loop = MakeInterfaceEntry("m", 0x7F000001u, 0xFF000000u, 0, kFlagLoopback);
  NetworkInterface unset = MakeInterfaceEntry("m", 0, 0, 0, kFlagUp);
  NetworkInterface eth = MakeInterfaceEntry("m", 0x0A000205u, 0xFFFFFF00u, 0, 0);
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
       [](NetworkInterfaceList&) -> bool { throw std::runtime_error("query broke"); },
       {"192.168.0.0=192.168.0.255", "192.168.1.0=192.168.1.255", "192.168.178.0=192.168.178.255"},
       {"[w] id: empty", "[e] win: query broke", "[w] win: empty",
        "[b] fa: fallback 192.168.0.255 192.168.1.255 192.168.178.255"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BroadcastTargetList list;
    EventLog().Reset();
    RefreshTargets(list, TargetSources{c.local, c.query});
    EXPECT_EQ(list.Entries(), c.entries);
    EXPECT_EQ(LogTail(), c.log);
  }
}

TEST_F(TargetsTest, RescansOnlyEverAdd) {
  std::vector<LocalAddress> addresses{V4("10.0.0.5", "255.255.255.0")};
  TargetSources sources{[&] { return addresses; }, [](NetworkInterfaceList&) { return true; }};
  RescanTargets(list_, sources);
  RescanTargets(list_, sources);
  addresses = {V4("10.0.0.6", "255.255.0.0")};
  RescanTargets(list_, sources);
  EXPECT_EQ(list_.Entries(), (Lines{"10.0.0.5=10.0.0.255", "10.0.0.6=10.0.255.255"}));
  EXPECT_EQ(LogTail(),
            (Lines{"[i] id: 10.0.0.255 ", "[i] SubnetBroadIPs: 10.0.0.255", "[i] id: 10.0.0.255 ",
                   "[i] SubnetBroadIPs: 10.0.0.255", "[i] id: 10.0.255.255 ",
                   "[i] SubnetBroadIPs: 10.0.0.255, 10.0.255.255"}));
}

TEST_F(TargetsTest, AKnownAddressCountsAsFoundAndStopsTheSearch) {
  list_.AddTarget("10.0.0.5", "10.0.0.255");
  TargetSources sources{[] { return std::vector<LocalAddress>{V4("10.0.0.5", "255.0.0.0")}; },
                        [](NetworkInterfaceList&) -> bool {
                          ADD_FAILURE() << "asked the query";
                          return true;
                        }};
  RefreshTargets(list_, sources);
  EXPECT_EQ(list_.Entries(), (Lines{"10.0.0.5=10.0.0.255"}));
}

TEST_F(TargetsTest, TheFallbackIsLoggedOnEveryRunButAddedOnce) {
  TargetSources sources{[] { return std::vector<LocalAddress>{}; },
                        [](NetworkInterfaceList&) { return true; }};
  RescanTargets(list_, sources);
  EventLog().Reset();
  RescanTargets(list_, sources);
  EXPECT_EQ(list_.Count(), 3u);
  EXPECT_EQ(LogTail(),
            (Lines{"[w] id: empty", "[w] win: empty",
                   "[b] fa: fallback 192.168.0.255 192.168.1.255 192.168.178.255",
                   "[i] SubnetBroadIPs: 192.168.0.255, 192.168.1.255, 192.168.178.255"}));
}

TEST(SubnetOfTarget, TakesTheBlockThatKeyAndBroadcastShare) {
  struct Case {
    std::string key, value;
    std::optional<int> prefixLength;
    std::optional<TargetSubnet> expected;
  };
  const auto block = [](const char* network, int length, std::optional<const char*> broadcast) {
    TargetSubnet subnet{*ParseDottedAddress(network), length, std::nullopt};
    if (broadcast) {
      subnet.broadcast = *ParseDottedAddress(*broadcast);
    }
    return subnet;
  };
  const Case cases[] = {
      // The interface's mask known.
      {"192.168.1.200", "192.168.1.255", 24, block("192.168.1.0", 24, "192.168.1.255")},
      {"10.0.0.5", "10.0.1.255", 23, block("10.0.0.0", 23, "10.0.1.255")},
      {"127.0.0.1", "127.255.255.255", 8, block("127.0.0.0", 8, "127.255.255.255")},
      {"10.2.3.4", "10.2.3.4", 32, block("10.2.3.4", 32, std::nullopt)},
      // Unknown: whole .255 octets, never the one bits of the network part before them.
      {"192.168.1.200", "192.168.1.255", {}, block("192.168.1.0", 24, "192.168.1.255")},
      {"LAB", "10.5.255.255", {}, block("10.5.0.0", 16, "10.5.255.255")},
      {"", "127.255.255.255", {}, block("127.0.0.0", 8, "127.255.255.255")},
      {"", "10.5.0.255", {}, block("10.5.0.0", 24, "10.5.0.255")},
      // Fewer one bits: a broadcast only with a key beside it.
      {"10.77.0.9", "10.77.0.15", {}, block("10.77.0.0", 28, "10.77.0.15")},
      {"10.77.0.20", "10.77.0.15", {}, block("10.77.0.15", 32, std::nullopt)},
      {"rx-far", "10.9.9.7", {}, block("10.9.9.7", 32, std::nullopt)},
      {"", "10.9.9.127", {}, block("10.9.9.127", 32, std::nullopt)},
      {"10.9.9.9", "10.9.9.9", {}, block("10.9.9.9", 32, std::nullopt)},
      {"10.0.0.1", "255.255.255.255", {}, std::nullopt},
      {"10.0.0.1", "host.example", {}, std::nullopt},
      {"10.0.0.1", "10.0.0.256", {}, std::nullopt},
      {"10.0.0.1", "10.0.0", {}, std::nullopt},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "=" + c.value);
    EXPECT_EQ(SubnetOfTarget(c.key, c.value, c.prefixLength), c.expected);
  }
}

TEST_F(TargetsTest, AdmitsSendersOfTheTargetsSubnetsOnly) {
  list_.AddTarget("10.0.0.1", "10.0.0.255");
  list_.AddTarget("rx-far", "172.16.4.9");
  list_.AddTarget("127.0.0.1", "127.255.255.255");
  struct Case {
    std::string sender;
    bool admitted;
  };
  const Case cases[] = {
      {"10.0.0.7", true},
      {"10.0.0.1", true},
      {"172.16.4.9", true},
      {"172.16.4.10", false},
      {"10.0.1.7", false},
      {"192.168.5.5", false},
      {"10.0.0.255", false},
      {"0.0.0.0", false},
      {"0.1.2.3", false},
      {"255.255.255.255", false},
      {"224.0.0.1", false},
      {"239.255.255.250", false},
      {"240.0.0.1", false},
      // Loopback is this machine, not a device of the network it has.
      {"127.0.0.2", false},
      {"127.255.255.255", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    EXPECT_EQ(list_.AdmitsSender(c.sender), c.admitted);
  }
}

TEST_F(TargetsTest, LoopbackSendersCountWhileLoopbackIsTheOneNetwork) {
  EXPECT_FALSE(list_.AdmitsSender("127.0.0.2"));
  list_.AddTarget("127.0.0.1", "127.255.255.255");
  EXPECT_TRUE(list_.AdmitsSender("127.0.0.2"));
  EXPECT_FALSE(list_.AdmitsSender("127.255.255.255"));
  list_.AddTarget("10.0.0.1", "10.0.0.255");
  EXPECT_FALSE(list_.AdmitsSender("127.0.0.2"));
  list_.Reset();
  EXPECT_FALSE(list_.AdmitsSender("10.0.0.7"));
}

}  // namespace
}  // namespace lanspotter::test
