#include <gtest/gtest.h>

#include "discovery/receiver.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

TReceiver Device(const std::string& ip, const std::string& type = "RX") {
  TReceiver r;
  r.IPAddress = ip;
  r.DeviceType = type;
  r.Hostname = "host";
  r.SoftwareVersion = "1.0";
  r.MACAddress = "AA";
  r.Uptime = "1d";
  r.Temperature = "40";
  return r;
}

std::vector<std::string> Addresses() {
  std::vector<std::string> ips;
  for (const TReceiver& r : Receivers().Snapshot()) {
    ips.push_back(r.IPAddress);
  }
  return ips;
}

class RegistryTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Receivers().TakeForSync();
  }
};

TEST_F(RegistryTest, MergingAnUnknownAddressAppendsItWithTheCurrentTime) {
  Receivers().MergeReceiver(Device("10.0.0.2"));
  Receivers().TakeForSync();
  gFakeNow += 5;
  TReceiver incoming = Device("10.0.0.1");
  incoming.LastSeen = 42;  // ignored: the registry stamps its own time
  Receivers().MergeReceiver(incoming);
  EXPECT_TRUE(Receivers().SyncNeeded());
  const auto all = Receivers().Snapshot();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].IPAddress, "10.0.0.1");
  EXPECT_EQ(all[1].LastSeen, static_cast<std::int32_t>(gFakeNow.load()));
}

TEST_F(RegistryTest, MergingAKnownAddressRefreshesAndUpdatesShownFields) {
  struct Case {
    const char* name;
    void (*change)(TReceiver&);
    bool colUp, colTemp, expectSync;
  };
  const Case cases[] = {
      {"nothing changed", [](TReceiver&) {}, true, true, false},
      {"device type", [](TReceiver& r) { r.DeviceType = "Other"; }, false, false, true},
      {"host name", [](TReceiver& r) { r.Hostname = "h2"; }, false, false, true},
      {"version", [](TReceiver& r) { r.SoftwareVersion = "2.0"; }, false, false, true},
      {"mac", [](TReceiver& r) { r.MACAddress = ""; }, false, false, true},
      {"uptime, column hidden", [](TReceiver& r) { r.Uptime = "2d"; }, false, true, false},
      {"uptime, column shown", [](TReceiver& r) { r.Uptime = "2d"; }, true, false, true},
      {"temperature, column hidden", [](TReceiver& r) { r.Temperature = "41"; }, true, false,
       false},
      {"temperature, column shown", [](TReceiver& r) { r.Temperature = "41"; }, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receivers().Reset();
    Receivers().MergeReceiver(Device("10.0.0.1"));
    Receivers().TakeForSync();
    CfgColUp = c.colUp;
    CfgColTemp = c.colTemp;
    gFakeNow += 7;
    TReceiver incoming = Device("10.0.0.1");
    c.change(incoming);
    Receivers().MergeReceiver(incoming);
    EXPECT_EQ(Receivers().SyncNeeded(), c.expectSync);
    const auto all = Receivers().Snapshot();
    ASSERT_EQ(all.size(), 1u);
    incoming.LastSeen = static_cast<std::int32_t>(gFakeNow.load());
    EXPECT_EQ(all[0], incoming);
  }
}

TEST_F(RegistryTest, EmptyIncomingFieldsEmptyTheStoredOnes) {
  Receivers().MergeReceiver(Device("10.0.0.1"));
  TReceiver incoming = Device("10.0.0.1");
  incoming.MACAddress.clear();
  incoming.Uptime.clear();
  incoming.Temperature.clear();
  Receivers().MergeReceiver(incoming);
  const TReceiver stored = Receivers().Snapshot().at(0);
  EXPECT_EQ(stored.MACAddress, "");
  EXPECT_EQ(stored.Uptime, "");
  EXPECT_EQ(stored.Temperature, "");
}

TEST_F(RegistryTest, FindComparesAddressesByteForByte) {
  EXPECT_EQ(Receivers().FindReceiver("10.0.0.1"), -1);
  Receivers().MergeReceiver(Device("10.0.0.1"));
  Receivers().MergeReceiver(Device("10.0.0.2"));
  EXPECT_EQ(Receivers().FindReceiver("10.0.0.2"), 1);
  EXPECT_EQ(Receivers().FindReceiver("10.0.0.01"), -1);
  Receivers().MergeReceiver(Device("010.0.0.1"));
  EXPECT_EQ(Receivers().Count(), 3u);
}

TEST_F(RegistryTest, FindGivesEachAddressItsPositionAfterAnyChange) {
  struct Case {
    const char* name;
    void (*change)();
  };
  const Case cases[] = {
      {"merges only", [] {}},
      {"first deleted", [] { Receivers().DeleteReceiver(0); }},
      {"middle deleted", [] { Receivers().DeleteReceiver(2); }},
      {"last deleted", [] { Receivers().DeleteReceiver(4); }},
      {"older ones expired",
       [] {
         gFakeNow += 30;
         Receivers().MergeReceiver(Device("10.0.0.4"));
         Receivers().MergeReceiver(Device("10.0.0.2"));
         Receivers().ExpireReceivers(21);
       }},
      {"all expired, then merged anew",
       [] {
         gFakeNow += 30;
         Receivers().ExpireReceivers(21);
         Receivers().MergeReceiver(Device("10.0.0.3"));
         Receivers().MergeReceiver(Device("10.0.0.1"));
       }},
      // AddReceiver does not look: a second record of an address is found after the first.
      {"added twice",
       [] {
         Receivers().AddReceiver(Device("10.0.0.2"));
         Receivers().DeleteReceiver(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receivers().Reset();
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}) {
      Receivers().MergeReceiver(Device(ip));
    }
    c.change();
    const std::vector<std::string> ips = Addresses();
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}) {
      const auto at = std::find(ips.begin(), ips.end(), ip);
      const int expected = at == ips.end() ? -1 : static_cast<int>(at - ips.begin());
      EXPECT_EQ(Receivers().FindReceiver(ip), expected) << ip;
    }
    // A merge lands on the record found, never on a moved one.
    Receivers().MergeReceiver(Device("10.0.0.3", "Moved"));
    const auto all = Receivers().Snapshot();
    const int at = Receivers().FindReceiver("10.0.0.3");
    ASSERT_GE(at, 0);
    EXPECT_EQ(all[static_cast<std::size_t>(at)].DeviceType, "Moved");
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const TReceiver& r) { return r.DeviceType == "Moved"; }),
              1);
  }
}

TEST_F(RegistryTest, ExpiryDropsOnlyWhatIsSilentLongerThanTheLimit) {
  struct Case {
    std::int64_t age;
    bool kept;
  };
  for (const Case c :
       {Case{0, true}, Case{21, true}, Case{22, false}, Case{-30, true}, Case{100000, false}}) {
    SCOPED_TRACE(c.age);
    Receivers().Reset();
    Receivers().MergeReceiver(Device("10.0.0.1"));
    Receivers().TakeForSync();
    gFakeNow += c.age;
    Receivers().ExpireReceivers(21);
    EXPECT_EQ(Receivers().Count(), c.kept ? 1u : 0u);
    EXPECT_EQ(Receivers().SyncNeeded(), !c.kept);
    gFakeNow -= c.age;
  }
}

TEST_F(RegistryTest, ExpiryKeepsTheOrderOfTheRest) {
  Receivers().MergeReceiver(Device("10.0.0.1"));
  gFakeNow += 10;
  Receivers().MergeReceiver(Device("10.0.0.2"));
  Receivers().MergeReceiver(Device("10.0.0.3"));
  gFakeNow += 15;
  Receivers().ExpireReceivers(21);
  EXPECT_EQ(Addresses(), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
}

TEST_F(RegistryTest, ExpiryOfAnEmptyRegistryLeavesTheFlag) {
  Receivers().ExpireReceivers(21);
  EXPECT_FALSE(Receivers().SyncNeeded());
}

TEST_F(RegistryTest, LastSeenKeepsTheLowThirtyTwoBits) {
  gFakeNow = (std::int64_t{1} << 32) + 5;
  Receivers().MergeReceiver(Device("10.0.0.1"));
  EXPECT_EQ(Receivers().Snapshot().at(0).LastSeen, 5);
  gFakeNow = std::int64_t{0x80000001};
  Receivers().MergeReceiver(Device("10.0.0.1"));
  EXPECT_EQ(Receivers().Snapshot().at(0).LastSeen, INT32_MIN + 1);
}

TEST_F(RegistryTest, TakeForSyncHandsOverOnceAndClearsTheFlag) {
  EXPECT_FALSE(Receivers().TakeForSync().has_value());
  Receivers().MergeReceiver(Device("10.0.0.1"));
  const auto taken = Receivers().TakeForSync();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->size(), 1u);
  EXPECT_FALSE(Receivers().TakeForSync().has_value());
  Receivers().SetSyncNeeded();
  EXPECT_TRUE(Receivers().TakeForSync().has_value());
}

TEST_F(RegistryTest, DumpWritesTheLengthThenOneEntryPerRecord) {
  Receivers().DumpReceivers();
  EXPECT_EQ(LogTail(), (std::vector<std::string>{"[i] Dump: Length: 0"}));

  EventLog().Reset();
  TReceiver bare;
  bare.IPAddress = "10.0.0.9";
  Receivers().MergeReceiver(bare);
  Receivers().MergeReceiver(Device("10.0.0.1"));
  Receivers().DumpReceivers();
  const std::string now = std::to_string(static_cast<std::int32_t>(gFakeNow.load()));
  EXPECT_EQ(LogTail(), (std::vector<std::string>{
                           "[i] Dump: Length: 2",
                           "[i] Dump: " + now + ", , 10.0.0.9, , , , , \r\n",
                           "[i] Dump: " + now + ", RX, 10.0.0.1, host, 1.0, AA, 1d, 40\r\n",
                       }));
}

TEST_F(RegistryTest, ConcurrentMergesAndExpiriesKeepOneRecordPerAddress) {
  std::thread listener([] {
    for (int round = 0; round < 50; ++round) {
      for (int i = 0; i < 40; ++i) {
        Receivers().MergeReceiver(Device("10.1.0." + std::to_string(i)));
      }
    }
  });
  for (int round = 0; round < 200; ++round) {
    Receivers().ExpireReceivers(21);
    Receivers().TakeForSync();
  }
  listener.join();
  EXPECT_EQ(Receivers().Count(), 40u);
}

}  // namespace
}  // namespace lanspotter::test
