// The interface query against interfaces this test makes, in a network namespace of its own:
// interfaces added beside the other tests would show in their broadcast targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "net/interfaces.h"
#include "net/local_addresses.h"
#include "support/netns.h"
#include "support/thread_netns.h"

namespace lanspotter::test {
namespace {

class InterfaceQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "makes network namespaces: runs only inside a private network namespace";
    }
    lab_ = std::make_unique<NetnsLab>();
    lab_->AddHost("host");
  }

  std::unique_ptr<NetnsLab> lab_;
};

TEST_F(InterfaceQueryTest, ListsEveryAddressEvenPastThirteen) {
  std::string setup = "ip link add lsveth0 type veth peer name lsveth1 && ip link set lsveth0 up";
  for (int i = 1; i <= 20; ++i) {
    setup += " && ip addr add 10.99." + std::to_string(i) +
             ".1/24 dev lsveth0 label lsveth0:" + std::to_string(i);
  }
  lab_->Exec("host", setup);
  const ThreadInNamespace inside(lab_->Namespace("host"));
  ASSERT_TRUE(inside.Entered());

  NetworkInterfaceList list{NetworkInterface{}};
  ASSERT_TRUE(EnumerateInterfaces(list));
  ASSERT_EQ(list.size(), 21u);  // loopback and the twenty
  EXPECT_EQ(list[0].Address, "127.0.0.1");
  EXPECT_TRUE(list[0].IsLoopback);
  for (int i = 1; i <= 20; ++i) {
    const NetworkInterface& e = list[static_cast<std::size_t>(i)];
    EXPECT_EQ(e.Address, "10.99." + std::to_string(i) + ".1");
    EXPECT_EQ(e.Netmask, "255.255.255.0");
    EXPECT_EQ(e.Broadcast, "10.99." + std::to_string(i) + ".255");
    EXPECT_TRUE(e.IsUp);
    EXPECT_FALSE(e.IsLoopback);
  }

  const auto local = ListLocalAddresses();
  const auto ipv4 = std::count_if(local.begin(), local.end(), [](const LocalAddress& a) {
    return a.IsIPv4 && a.Address.rfind("10.99.", 0) == 0 && a.Netmask == "255.255.255.0";
  });
  EXPECT_EQ(ipv4, 20);
}

}  // namespace
}  // namespace lanspotter::test
