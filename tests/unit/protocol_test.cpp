#include <gtest/gtest.h>

#include "discovery/protocol.h"
#include "support/devices.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

TEST(DatagramToText, DropsLineFeedsAndCarriageReturnsAnywhere) {
  EXPECT_EQ(DatagramToText("ab\r\ncd"), "abcd");
  EXPECT_EQ(DatagramToText("\r\n\n\r"), "");
  EXPECT_EQ(DatagramToText(std::string("a\0b", 3)), std::string("a\0b", 3));
}

class HandleMessageTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Targets().AddTarget("10.0.0.1", "10.0.0.255");
  }
};

TEST_F(HandleMessageTest, ClassifiesByLengthAndSender) {
  struct Case {
    std::string sender, text;
    std::vector<std::string> log;
    std::size_t devices;
  };
  const Case cases[] = {
      {"10.0.0.7", "", {}, 0},
      {"127.0.0.1", "A,h,x,1.0", {}, 0},
      {"10.0.0.7", "abc", {"[i] RX: 10.0.0.7: \"abc\""}, 0},
      {"10.0.0.7", "PING", {"[i] RX: 10.0.0.7: \"PING\""}, 0},
      {"10.0.0.7", "wxyz", {"[i] RX: 10.0.0.7: \"wxyz\""}, 0},
      {"10.0.0.7", "HELLO", {"[i] RX: 10.0.0.7: \"HELLO\""}, 0},
      {"10.0.0.7", "a,b,c", {"[i] RX: 10.0.0.7: \"a,b,c\""}, 0},
      {"10.0.0.7", "A,h,x,1.0", {"[i] RX: 10.0.0.7: \"A,h,x,1.0\""}, 1},
      // The machine's own echo is not logged; a reply from an own address still counts.
      {"10.0.0.1", "PING", {}, 0},
      {"10.0.0.1", "A,h,x,1.0", {}, 1},
      // Senders that no PING reached, or that are no device, are neither logged nor recorded.
      {"0.0.0.0", "A,h,x,1.0", {}, 0},
      {"255.255.255.255", "A,h,x,1.0", {}, 0},
      {"10.0.0.255", "A,h,x,1.0", {}, 0},
      {"224.0.0.1", "A,h,x,1.0", {}, 0},
      {"127.0.0.2", "A,h,x,1.0", {}, 0},
      {"192.168.5.5", "A,h,x,1.0", {}, 0},
      {"10.0.1.7", "A,h,x,1.0", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender + " " + c.text);
    EventLog().Reset();
    Registry().Reset();
    Engine().HandleMessage(c.sender, c.text);
    EXPECT_EQ(LogTail(), c.log);
    EXPECT_EQ(Registry().Count(), c.devices);
  }
}

TEST_F(HandleMessageTest, MapsPiecesToFieldsByPosition) {
  struct Case {
    std::string text;
    DeviceRecord expected;
  };
  const auto make = [](std::string type, std::string host, std::string version, std::string mac,
                       std::string uptime, std::string temperature) {
    return Device("10.0.0.7", std::move(type), std::move(host), std::move(version), std::move(mac),
                  std::move(uptime), std::move(temperature));
  };
  const Case cases[] = {
      {"A,h,x,1.0", make("A", "h", "1.0", "", "", "")},
      {"A,h,x,1.0,", make("A", "h", "1.0", "", "", "")},
      {"A,h,x,1.0,MAC", make("A", "h", "1.0", "MAC", "", "")},
      {"A,h,x,1.0,MAC,3d,40", make("A", "h", "1.0", "MAC", "3d", "40")},
      {"A,h,x,1.0,MAC,3d,40,extra,more", make("A", "h", "1.0", "MAC", "3d", "40")},
      {" A , h ,x, 1.0 ", make(" A ", " h ", " 1.0 ", "", "", "")},
      {",,,,,", make("", "", "", "", "", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Registry().Reset();
    Engine().HandleDatagram("10.0.0.7", c.text + "\r\n");
    const auto all = Registry().Snapshot();
    ASSERT_EQ(all.size(), 1u);
    DeviceRecord got = all[0];
    got.LastSeen = 0;
    got.LastSeenUtc = 0;
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(HandleMessageTest, FeederSignDoesNothingMoreWhileFeederDiscoveryIsOff) {
  Engine().HandleMessage("10.0.0.7", "PING");
  EXPECT_EQ(LogTail(), (std::vector<std::string>{"[i] RX: 10.0.0.7: \"PING\""}));
  EXPECT_EQ(Registry().Count(), 0u);
}

TEST_F(HandleMessageTest, RefusedSendersAreCountedInOneLinePerCycle) {
  for (const char* sender : {"192.168.5.5", "0.0.0.0", "10.0.0.255"}) {
    Engine().HandleMessage(sender, "A,h,x,1.0");
  }
  Engine().LogRefusedSenders();
  Engine().LogRefusedSenders();
  EXPECT_EQ(LogTail(), std::vector<std::string>{
                           "[w] RX: 3 datagrams ignored from senders that are no device of a "
                           "subnet we broadcast to (first: 192.168.5.5)"});
}

class ToggleTest : public CoreTest {};

TEST_F(ToggleTest, SwitchesAndLogsTheNewState) {
  Engine().ToggleFeeders();
  EXPECT_TRUE(Engine().FeedersEnabled());
  Engine().ToggleFeeders();
  EXPECT_FALSE(Engine().FeedersEnabled());
  EXPECT_EQ(LogTail(), (std::vector<std::string>{"[i] toggle: Fr24 on", "[i] toggle: Fr24 off"}));
}

}  // namespace
}  // namespace lanspotter::test
