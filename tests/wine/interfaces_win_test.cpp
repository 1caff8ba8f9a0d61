// The Windows interface query and address list, against the twenty addresses that the test
// namespace carries (wine-netns.sh): more than a fixed 1 KiB interface list holds.
#include <gtest/gtest.h>

#include <algorithm>

#include "net/interfaces.h"
#include "net/local_addresses.h"

namespace lanspotter::test {
namespace {

constexpr int kLabAddresses = 20;

std::string LabAddress(int i) {
  return "198.18." + std::to_string(i) + ".1";
}

// Whether the addresses of the test namespace are there, by the other source of addresses.
bool InTestNamespace() {
  const auto local = ListLocalAddresses();
  return std::any_of(local.begin(), local.end(), [](const LocalAddress& a) {
    return a.IsIPv4 && a.Address == LabAddress(kLabAddresses);
  });
}

TEST(InterfaceQueryWin, ListsEveryAddressEvenPastThirteen) {
  if (!InTestNamespace()) {
    GTEST_SKIP() << "needs the addresses of the test namespace (tests/wine/wine-netns.sh)";
  }
  NetworkInterfaceList list{NetworkInterface{}};
  ASSERT_TRUE(EnumerateInterfaces(list));
  const auto lab = std::count_if(list.begin(), list.end(), [](const NetworkInterface& e) {
    return e.Address.rfind("198.18.", 0) == 0;
  });
  ASSERT_EQ(lab, kLabAddresses);
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kLabAddresses + 1));  // and loopback
  for (int i = 1; i <= kLabAddresses; ++i) {
    const auto e = std::find_if(list.begin(), list.end(), [&](const NetworkInterface& x) {
      return x.Address == LabAddress(i);
    });
    ASSERT_NE(e, list.end()) << LabAddress(i);
    EXPECT_EQ(e->Netmask, "255.255.255.0");
    EXPECT_EQ(e->Network, "198.18." + std::to_string(i) + ".0");
    EXPECT_EQ(e->Broadcast, "198.18." + std::to_string(i) + ".255");
    EXPECT_TRUE(e->IsUp);
    EXPECT_FALSE(e->IsLoopback);
  }
  const auto loopback = std::find_if(list.begin(), list.end(),
                                     [](const NetworkInterface& e) { return e.IsLoopback; });
  ASSERT_NE(loopback, list.end());
  EXPECT_EQ(loopback->Address, "127.0.0.1");
  // The computer's name, at most 15 characters, the same in every entry.
  EXPECT_FALSE(list[0].MachineName.empty());
  EXPECT_LE(list[0].MachineName.size(), 15u);
  for (const NetworkInterface& e : list) {
    EXPECT_EQ(e.MachineName, list[0].MachineName);
  }
}

TEST(LocalAddressesWin, GiveEveryIPv4AddressWithItsMask) {
  const auto local = ListLocalAddresses();
  std::vector<std::string> lab;
  for (const LocalAddress& a : local) {
    if (a.IsIPv4 && a.Address.rfind("198.18.", 0) == 0) {
      EXPECT_EQ(a.Netmask, "255.255.255.0") << a.Address;
      lab.push_back(a.Address);
    }
  }
  if (lab.empty()) {
    GTEST_SKIP() << "needs the addresses of the test namespace (tests/wine/wine-netns.sh)";
  }
  std::vector<std::string> expected;
  for (int i = 1; i <= kLabAddresses; ++i) {
    expected.push_back(LabAddress(i));
  }
  // In the system's order, which is the order in which they were added.
  EXPECT_EQ(lab, expected);
  const auto loopback = std::find_if(local.begin(), local.end(), [](const LocalAddress& a) {
    return a.IsIPv4 && a.Address == "127.0.0.1";
  });
  ASSERT_NE(loopback, local.end());
  EXPECT_EQ(loopback->Netmask, "255.0.0.0");
}

}  // namespace
}  // namespace lanspotter::test
