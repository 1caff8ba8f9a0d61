#include <gtest/gtest.h>

#include "net/address.h"
#include "net/interfaces.h"

namespace lanspotter::test {
namespace {

TEST(TextToAddress, ReadsFourPartsOrGivesZero) {
  struct Case {
    const char* text;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"10.1.2.3", 0x0A010203u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"0.0.0.0", 0},
      {"10.1.2.300", 0x0A01022Cu},
      {"10.1.2.-1", 0x0A0102FFu},
      {"10.1.2.+7", 0x0A010207u},
      {"10.1.2", 0},
      {"10.1.2.3.4", 0},
      {"10.1.2.x", 0},
      {"10..2.3", 0},
      {"10.1.2.", 0},
      {"", 0},
      {"10.1.2.99999999999", 0},
      {" 10.1.2.3", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToAddress(c.text), c.expected) << c.text;
  }
}

TEST(IsDottedIPv4, TakesWhatASendTakes) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"10.0.0.255", true}, {"0.0.0.0", true},     {"255.255.255.255", true}, {"", false},
      {"10.0.0", false},    {"10.0.0.256", false}, {"010.0.0.1", false},      {"10.0.0.1.", false},
      {".10.0.0.1", false}, {" 10.0.0.1", false},  {"10..0.1", false},        {"1.2.3.4.5", false},
      {"10.0.0.1x", false}, {"gateway", false},    {"1000.0.0.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDottedIPv4(c.text), c.expected) << c.text;
    // The same rules give the number, the one the lenient reader gives for a proper address.
    EXPECT_EQ(ReadDottedIPv4(c.text).has_value(), c.expected) << c.text;
    if (c.expected) {
      EXPECT_EQ(ReadDottedIPv4(c.text), TextToAddress(c.text)) << c.text;
    }
  }
  EXPECT_EQ(ReadDottedIPv4("192.168.1.255"), 0xC0A801FFu);
}

TEST(AddressToText, WritesTheBytesMostSignificantFirst) {
  EXPECT_EQ(AddressToText(0xC0A801FFu), "192.168.1.255");
  EXPECT_EQ(AddressToText(0xFFFFFFFFu), "255.255.255.255");
  EXPECT_EQ(AddressToText(0), "0.0.0.0");
  EXPECT_EQ(AddressToText(TextToAddress("10.20.30.40")), "10.20.30.40");
}

TEST(InterfaceEntry, ComputesNetworkAndBroadcast) {
  struct Case {
    const char *address, *netmask, *network, *broadcast;
  };
  const Case cases[] = {
      {"192.168.1.20", "255.255.255.0", "192.168.1.0", "192.168.1.255"},
      {"10.77.1.5", "255.255.255.255", "10.77.1.5", "10.77.1.5"},
      {"172.16.5.4", "255.240.0.0", "172.16.0.0", "172.31.255.255"},
      {"0.0.0.0", "0.0.0.0", "0.0.0.0", "255.255.255.255"},
  };
  for (const Case& c : cases) {
    const NetworkInterface e =
        MakeInterfaceEntry("box", TextToAddress(c.address), TextToAddress(c.netmask), 0x01020304u,
                           kFlagUp | kFlagLoopback);
    EXPECT_EQ(e.Address, c.address);
    EXPECT_EQ(e.Netmask, c.netmask);
    EXPECT_EQ(e.Network, c.network);
    EXPECT_EQ(e.Broadcast, c.broadcast);
    EXPECT_EQ(e.ReportedBroadcast, "1.2.3.4");
    EXPECT_EQ(e.MachineName, "box");
    EXPECT_TRUE(e.IsUp);
    EXPECT_FALSE(e.CanBroadcast);
    EXPECT_TRUE(e.IsLoopback);
  }
}

}  // namespace
}  // namespace lanspotter::test
