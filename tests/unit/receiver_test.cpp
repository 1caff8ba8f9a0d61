#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_columns.h"
#include "discovery/receiver.h"
#include "support/devices.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

std::vector<std::string> Addresses(const DeviceRegistry& registry) {
  std::vector<std::string> ips;
  for (const DeviceRecord& r : registry.Snapshot()) {
    ips.push_back(r.IPAddress);
  }
  return ips;
}

FieldSet TableFields(bool uptime, bool temperature) {
  FieldSet fields{DeviceField::DeviceType, DeviceField::IPAddress, DeviceField::Hostname,
                  DeviceField::SoftwareVersion, DeviceField::MACAddress};
  if (uptime) {
    fields |= FieldSet{DeviceField::Uptime};
  }
  if (temperature) {
    fields |= FieldSet{DeviceField::Temperature};
  }
  return fields;
}

// Follows the registry's change feed as a table of the five fixed columns does.
class RegistryTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Follow(TableFields(false, false));
  }
  void TearDown() override {
    Registry().Unsubscribe(feed_);
    CoreTest::TearDown();
  }
  void Follow(FieldSet interest) {
    Registry().Unsubscribe(feed_);
    feed_ = Registry().Subscribe(interest);
    Drain();
  }
  // Whether a change came since the last call.
  bool Drain() { return !Registry().TakeChanges(feed_).Empty(); }

  SubscriberId feed_ = 0;
};

TEST_F(RegistryTest, MergingAnUnknownAddressAppendsItWithTheCurrentTime) {
  Registry().MergeReceiver(Device("10.0.0.2"));
  Drain();
  gFakeNow += 5;
  DeviceRecord incoming = Device("10.0.0.1");
  incoming.LastSeen = 42;  // ignored: the registry stamps its own time
  Registry().MergeReceiver(incoming);
  EXPECT_TRUE(Drain());
  const auto all = Registry().Snapshot();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].IPAddress, "10.0.0.1");
  EXPECT_EQ(all[1].LastSeen, static_cast<std::int32_t>(gFakeNow.load()));
  EXPECT_EQ(all[1].LastSeenUtc, FakeUtcNow());
}

TEST_F(RegistryTest, MergingAKnownAddressRefreshesAndUpdatesShownFields) {
  struct Case {
    const char* name;
    void (*change)(DeviceRecord&);
    bool colUp, colTemp, expectSync;
  };
  const Case cases[] = {
      {"nothing changed", [](DeviceRecord&) {}, true, true, false},
      {"device type", [](DeviceRecord& r) { r.DeviceType = "Other"; }, false, false, true},
      {"host name", [](DeviceRecord& r) { r.Hostname = "h2"; }, false, false, true},
      {"version", [](DeviceRecord& r) { r.SoftwareVersion = "2.0"; }, false, false, true},
      {"mac", [](DeviceRecord& r) { r.MACAddress = ""; }, false, false, true},
      {"uptime, column hidden", [](DeviceRecord& r) { r.Uptime = "2d"; }, false, true, false},
      {"uptime, column shown", [](DeviceRecord& r) { r.Uptime = "2d"; }, true, false, true},
      {"temperature, column hidden", [](DeviceRecord& r) { r.Temperature = "41"; }, true, false,
       false},
      {"temperature, column shown", [](DeviceRecord& r) { r.Temperature = "41"; }, false, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registry().Reset();
    Registry().MergeReceiver(Device("10.0.0.1"));
    Follow(TableFields(c.colUp, c.colTemp));
    gFakeNow += 7;
    DeviceRecord incoming = Device("10.0.0.1");
    c.change(incoming);
    Registry().MergeReceiver(incoming);
    EXPECT_EQ(Drain(), c.expectSync);
    const auto all = Registry().Snapshot();
    ASSERT_EQ(all.size(), 1u);
    incoming.LastSeen = static_cast<std::int32_t>(gFakeNow.load());
    incoming.LastSeenUtc = FakeUtcNow();
    // The values of the texts as they are now.
    ReadValues(incoming);
    EXPECT_EQ(all[0], incoming);
  }
}

TEST_F(RegistryTest, EmptyIncomingFieldsEmptyTheStoredOnes) {
  Registry().MergeReceiver(Device("10.0.0.1"));
  DeviceRecord incoming = Device("10.0.0.1");
  incoming.MACAddress.clear();
  incoming.Uptime.clear();
  incoming.Temperature.clear();
  Registry().MergeReceiver(incoming);
  const DeviceRecord stored = Registry().Snapshot().at(0);
  EXPECT_EQ(stored.MACAddress, "");
  EXPECT_EQ(stored.Uptime, "");
  EXPECT_EQ(stored.Temperature, "");
}

TEST_F(RegistryTest, FindComparesAddressesByteForByte) {
  EXPECT_EQ(Registry().FindReceiver("10.0.0.1"), -1);
  Registry().MergeReceiver(Device("10.0.0.1"));
  Registry().MergeReceiver(Device("10.0.0.2"));
  EXPECT_EQ(Registry().FindReceiver("10.0.0.2"), 1);
  EXPECT_EQ(Registry().FindReceiver("10.0.0.01"), -1);
  Registry().MergeReceiver(Device("010.0.0.1"));
  EXPECT_EQ(Registry().Count(), 3u);
}

TEST_F(RegistryTest, FindGivesEachAddressItsPositionAfterAnyChange) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"merges only", [&] {}},
      {"first deleted", [&] { Registry().DeleteReceiver(0); }},
      {"middle deleted", [&] { Registry().DeleteReceiver(2); }},
      {"last deleted", [&] { Registry().DeleteReceiver(4); }},
      {"older ones expired",
       [&] {
         gFakeNow += 30;
         Registry().MergeReceiver(Device("10.0.0.4"));
         Registry().MergeReceiver(Device("10.0.0.2"));
         Registry().ExpireReceivers(21);
       }},
      {"all expired, then merged anew",
       [&] {
         gFakeNow += 30;
         Registry().ExpireReceivers(21);
         Registry().MergeReceiver(Device("10.0.0.3"));
         Registry().MergeReceiver(Device("10.0.0.1"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registry().Reset();
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}) {
      Registry().MergeReceiver(Device(ip));
    }
    c.change();
    const std::vector<std::string> ips = Addresses(Registry());
    for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5"}) {
      const auto at = std::find(ips.begin(), ips.end(), ip);
      const int expected = at == ips.end() ? -1 : static_cast<int>(at - ips.begin());
      EXPECT_EQ(Registry().FindReceiver(ip), expected) << ip;
    }
    // A merge lands on the record found, never on a moved one.
    Registry().MergeReceiver(Device("10.0.0.3", "Moved"));
    const auto all = Registry().Snapshot();
    const int at = Registry().FindReceiver("10.0.0.3");
    ASSERT_GE(at, 0);
    EXPECT_EQ(all[static_cast<std::size_t>(at)].DeviceType, "Moved");
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const DeviceRecord& r) { return r.DeviceType == "Moved"; }),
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
    Registry().Reset();
    Registry().MergeReceiver(Device("10.0.0.1"));
    Drain();
    gFakeNow += c.age;
    Registry().ExpireReceivers(21);
    EXPECT_EQ(Registry().Count(), c.kept ? 1u : 0u);
    EXPECT_EQ(Drain(), !c.kept);
    gFakeNow -= c.age;
  }
}

TEST_F(RegistryTest, ExpiryKeepsTheOrderOfTheRest) {
  Registry().MergeReceiver(Device("10.0.0.1"));
  gFakeNow += 10;
  Registry().MergeReceiver(Device("10.0.0.2"));
  Registry().MergeReceiver(Device("10.0.0.3"));
  gFakeNow += 15;
  Registry().ExpireReceivers(21);
  EXPECT_EQ(Addresses(Registry()), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
}

TEST_F(RegistryTest, ExpiryOfAnEmptyRegistryReportsNothing) {
  Registry().ExpireReceivers(21);
  EXPECT_FALSE(Drain());
}

TEST_F(RegistryTest, LastSeenKeepsTheLowThirtyTwoBits) {
  gFakeNow = (std::int64_t{1} << 32) + 5;
  Registry().MergeReceiver(Device("10.0.0.1"));
  EXPECT_EQ(Registry().Snapshot().at(0).LastSeen, 5);
  gFakeNow = std::int64_t{0x80000001};
  Registry().MergeReceiver(Device("10.0.0.1"));
  EXPECT_EQ(Registry().Snapshot().at(0).LastSeen, INT32_MIN + 1);
}

TEST_F(RegistryTest, ChangesAreHandedOverOnce) {
  EXPECT_FALSE(Drain());
  Registry().MergeReceiver(Device("10.0.0.1"));
  const DeviceChangeBatch taken = Registry().TakeChanges(feed_);
  ASSERT_EQ(taken.Changes.size(), 1u);
  EXPECT_EQ(taken.Changes[0].Device, Registry().Snapshot().at(0));
  EXPECT_FALSE(Drain());
  Registry().Reset();
  EXPECT_TRUE(Registry().TakeChanges(feed_).Reset);
}

TEST_F(RegistryTest, DumpWritesTheLengthThenOneEntryPerRecord) {
  Registry().DumpReceivers();
  EXPECT_EQ(LogTail(), (std::vector<std::string>{"[i] Dump: Length: 0"}));

  EventLog().Reset();
  DeviceRecord bare;
  bare.IPAddress = "10.0.0.9";
  Registry().MergeReceiver(bare);
  Registry().MergeReceiver(Device("10.0.0.1"));
  Registry().DumpReceivers();
  const std::string now = std::to_string(static_cast<std::int32_t>(gFakeNow.load()));
  EXPECT_EQ(LogTail(), (std::vector<std::string>{
                           "[i] Dump: Length: 2",
                           "[i] Dump: " + now + ", , 10.0.0.9, , , , , \r\n",
                           "[i] Dump: " + now + ", RX, 10.0.0.1, host, 1.0, AA:BB, 1d, 40\r\n",
                       }));
}

TEST_F(RegistryTest, ConcurrentMergesAndExpiriesKeepOneRecordPerAddress) {
  std::thread listener([&] {
    for (int round = 0; round < 50; ++round) {
      for (int i = 0; i < 40; ++i) {
        Registry().MergeReceiver(Device("10.1.0." + std::to_string(i)));
      }
    }
  });
  for (int round = 0; round < 200; ++round) {
    Registry().ExpireReceivers(21);
    Drain();
  }
  listener.join();
  EXPECT_EQ(Registry().Count(), 40u);
}

// What a device reports is cut to 256 characters per field, for a new and for a known device;
// the address, which the network layer gives, stays whole.
TEST_F(RegistryTest, EveryStoredFieldIsCutTo256Characters) {
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{255}, std::size_t{256}, std::size_t{257}, std::size_t{87000}}) {
    SCOPED_TRACE(length);
    const std::size_t kept = std::min<std::size_t>(length, 256);
    auto filled = [&](const std::string& ip, char c) {
      DeviceRecord r;
      r.IPAddress = ip;
      for (std::string* field : {&r.DeviceType, &r.Hostname, &r.SoftwareVersion, &r.MACAddress,
                                 &r.Uptime, &r.Temperature}) {
        *field = std::string(length, c);
      }
      return r;
    };
    Registry().Reset();
    Registry().MergeReceiver(filled("10.0.0.1", 'a'));
    Registry().MergeReceiver(Device("10.0.0.2"));
    Registry().MergeReceiver(filled("10.0.0.2", 'b'));
    Registry().MergeReceiver(filled("10.0.0.3", 'c'));
    const auto all = Registry().Snapshot();
    ASSERT_EQ(all.size(), 3u);
    const char letters[] = {'a', 'b', 'c'};
    for (std::size_t i = 0; i < all.size(); ++i) {
      const DeviceRecord& r = all[i];
      EXPECT_EQ(r.IPAddress, "10.0.0." + std::to_string(i + 1));
      for (const std::string* field : {&r.DeviceType, &r.Hostname, &r.SoftwareVersion,
                                       &r.MACAddress, &r.Uptime, &r.Temperature}) {
        EXPECT_EQ(*field, std::string(kept, letters[i]));
        EXPECT_LE(field->capacity(), std::max<std::size_t>(kept, 256) + 32)
            << "the cut field still holds the memory of the long one";
      }
    }
  }
}

TEST_F(RegistryTest, TheCutNeverSplitsAUtf8Character) {
  struct Case {
    std::string text;
    std::size_t kept;
  };
  const std::string e = "\xC3\xA9";              // two bytes
  const std::string euro = "\xE2\x82\xAC";       // three
  const std::string plane = "\xF0\x9F\x93\xA1";  // four
  const Case cases[] = {
      {std::string(255, 'a') + e, 255},
      {std::string(254, 'a') + e + "z", 256},
      {std::string(254, 'a') + euro, 254},
      {std::string(255, 'a') + euro, 255},
      {std::string(253, 'a') + euro + "z", 256},
      {std::string(253, 'a') + plane, 253},
      {std::string(255, 'a') + plane, 255},
      {std::string(252, 'a') + plane + "z", 256},
      // Latin-1 bytes and stray continuation bytes are no UTF-8: cut where they are.
      {std::string(255, 'a') + "\xE9\xE9", 256},
      {std::string(256, '\x80') + "z", 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    Registry().Reset();
    DeviceRecord r = Device("10.0.0.1");
    r.Hostname = c.text;
    Registry().MergeReceiver(r);
    EXPECT_EQ(Registry().Snapshot().at(0).Hostname, c.text.substr(0, c.kept));
  }
}

std::string NumberedAddress(std::size_t i) {
  return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
         std::to_string(i % 256);
}

// Past 65,536 devices a new one is not added; the first refusal of each detection cycle is
// logged, and known devices keep being refreshed.
TEST_F(RegistryTest, ANewDevicePastTheLimitIsNotAddedAndLoggedOncePerDetection) {
  const std::string full =
      "[w] Receivers: registry full (65536 devices), new devices are not added: ";
  for (std::size_t i = 0; i < kMaxReceivers; ++i) {
    Registry().MergeReceiver(Device(NumberedAddress(i)));
  }
  ASSERT_EQ(Registry().Count(), 65536u);
  EXPECT_TRUE(LogTail().empty());

  Registry().MergeReceiver(Device("192.168.7.1"));
  Registry().MergeReceiver(Device("192.168.7.2"));
  EXPECT_EQ(Registry().Count(), 65536u);
  EXPECT_EQ(Registry().FindReceiver("192.168.7.1"), -1);
  EXPECT_EQ(LogTail(), (std::vector<std::string>{full + "192.168.7.1"}));

  // A known device is still merged.
  gFakeNow += 10;
  DeviceRecord known = Device(NumberedAddress(5));
  known.SoftwareVersion = "2.0";
  Registry().MergeReceiver(known);
  const DeviceRecord stored = Registry().Snapshot().at(5);
  EXPECT_EQ(stored.SoftwareVersion, "2.0");
  EXPECT_EQ(stored.LastSeen, static_cast<std::int32_t>(gFakeNow.load()));

  // The next detection logs again, once.
  Registry().ExpireReceivers(21);
  Registry().MergeReceiver(Device("192.168.7.3"));
  Registry().MergeReceiver(Device("192.168.7.4"));
  EXPECT_EQ(LogTail(), (std::vector<std::string>{full + "192.168.7.1", full + "192.168.7.3"}));

  // Once silent devices are gone there is room again.
  gFakeNow += 12;
  Registry().ExpireReceivers(21);
  ASSERT_EQ(Registry().Count(), 1u);
  Registry().MergeReceiver(Device("192.168.7.5"));
  EXPECT_EQ(Addresses(Registry()), (std::vector<std::string>{NumberedAddress(5), "192.168.7.5"}));
  EXPECT_EQ(LogTail().size(), 2u);
}

// A full registry: a new device takes the room of the longest-silent record silent past the
// silence limit; one heard within it keeps its place, also when it has not answered the latest
// PING yet (a flood must not push out a device that answers every round); with none left the
// new device is refused.
TEST_F(RegistryTest, AFullRegistryMakesRoomForANewDeviceFromRecordsSilentPastTheLimit) {
  const std::string refused =
      "[w] Receivers: registry full (65536 devices), new devices are not added: ";
  const auto gaveWay = [](std::size_t old, const std::string& newcomer) {
    return "[w] Receivers: registry full: " + NumberedAddress(old) +
           ", silent for more than 21 s, gave way to " + newcomer +
           " (further ones in this cycle are not logged)";
  };
  const auto range = [](std::size_t from, std::size_t to) {
    std::vector<std::size_t> numbers;
    for (std::size_t i = from; i < to; ++i) {
      numbers.push_back(i);
    }
    return numbers;
  };
  struct Case {
    const char* name;
    // Records that answer after the PING round began.
    std::vector<std::size_t> answering;
    std::size_t newcomers;
    std::vector<std::size_t> displaced;
  };
  // Records 0..99 answered the previous round, 15 seconds after the others: the others are
  // silent past the limit when the round begins, 100 the longest silent.
  const Case cases[] = {
      {"the longest silent give way", {}, 2, {100, 101}},
      {"a record that answered keeps its place", {100, 102}, 2, {101, 103}},
      {"records heard within the limit keep theirs before they answer",
       range(100, kMaxReceivers),
       1,
       {}},
      {"everyone answered: the new device is refused", range(0, kMaxReceivers), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registry().Reset();
    EventLog().Reset();
    gFakeNow = 1'700'000'000;
    for (std::size_t i = 0; i < kMaxReceivers; ++i) {
      Registry().MergeReceiver(Device(NumberedAddress(i)));
    }
    gFakeNow += 15;
    for (std::size_t i = 0; i < 100; ++i) {
      Registry().MergeReceiver(Device(NumberedAddress(i)));
    }
    gFakeNow += 10;
    Registry().StartPingRound();
    gFakeNow += 1;
    for (std::size_t i : c.answering) {
      Registry().MergeReceiver(Device(NumberedAddress(i)));
    }
    std::vector<std::string> newcomers;
    for (std::size_t n = 0; n < c.newcomers; ++n) {
      newcomers.push_back("192.168.7." + std::to_string(n + 1));
      Registry().MergeReceiver(Device(newcomers.back()));
    }

    EXPECT_EQ(Registry().Count(), kMaxReceivers);
    for (std::size_t i : c.displaced) {
      EXPECT_FALSE(Registry().Contains(NumberedAddress(i))) << NumberedAddress(i);
    }
    const std::vector<DeviceRecord> all = Registry().Snapshot();
    ASSERT_EQ(all.size(), kMaxReceivers);
    if (c.displaced.empty()) {
      EXPECT_FALSE(Registry().Contains(newcomers.front()));
      EXPECT_EQ(all.back().IPAddress, NumberedAddress(kMaxReceivers - 1));
      EXPECT_EQ(LogTail(), (std::vector<std::string>{refused + newcomers.front()}));
      continue;
    }
    // Appended in the order they came; the others keep their order.
    for (std::size_t n = 0; n < newcomers.size(); ++n) {
      EXPECT_EQ(all[all.size() - newcomers.size() + n].IPAddress, newcomers[n]);
      EXPECT_EQ(Registry().FindReceiver(newcomers[n]),
                static_cast<int>(all.size() - newcomers.size() + n));
    }
    EXPECT_EQ(all.front().IPAddress, NumberedAddress(c.displaced.front() == 0 ? 2 : 0));
    EXPECT_EQ(LogTail(), (std::vector<std::string>{gaveWay(c.displaced.front(), newcomers[0])}));
  }
}

// Long fields fill the registry by bytes before its count: the estimate stays under the cap
// whether records come new or grow, the refusal names the bytes, and a big newcomer takes the
// room of as many records silent past the limit as it needs.
TEST_F(RegistryTest, TheRegistryIsBoundedByBytesWithLongFields) {
  const auto longDevice = [](const std::string& ip) {
    const std::string text(kMaxFieldLength, 'x');
    return Device(ip, text, text, text, text, text, text);
  };
  struct Case {
    const char* name;
    bool shortFirst;  // 40,000 short records that then answer with long fields
    bool pingRound;   // a PING round begins before the last long newcomer
    std::size_t leastLong;
  };
  // The short records take most of the bytes: few may grow.
  const Case cases[] = {
      {"new devices with long fields", false, false, 10'000},
      {"known devices whose fields grow", true, false, 1'000},
      {"a long newcomer after a PING round", false, true, 10'000},
  };
  constexpr std::size_t kShort = 40'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Registry().Reset();
    EventLog().Reset();
    std::size_t added = 0;
    for (; added < (c.shortFirst ? kShort : kMaxReceivers); ++added) {
      Registry().MergeReceiver(c.shortFirst ? Device(NumberedAddress(added))
                                            : longDevice(NumberedAddress(added)));
      if (Registry().Count() == added) {
        break;
      }
    }
    if (c.shortFirst) {
      ASSERT_EQ(Registry().Count(), kShort);
      for (std::size_t i = 0; i < kShort; ++i) {
        Registry().MergeReceiver(longDevice(NumberedAddress(i)));
      }
    }
    const std::vector<DeviceRecord> all = Registry().Snapshot();
    EXPECT_LE(Registry().Bytes(), kMaxRegistryBytes);
    std::size_t fieldBytes = 0;
    std::size_t longRecords = 0;
    for (const DeviceRecord& r : all) {
      fieldBytes += r.DeviceType.size() + r.Hostname.size() + r.SoftwareVersion.size() +
                    r.MACAddress.size() + r.Uptime.size() + r.Temperature.size();
      longRecords += r.Hostname.size() == kMaxFieldLength ? 1 : 0;
    }
    // The estimate covers at least the texts themselves, and the cap is what stopped growth.
    EXPECT_GE(Registry().Bytes(), fieldBytes);
    EXPECT_GT(Registry().Bytes() + DeviceRegistry::StoredBytes(longDevice("10.9.9.9")),
              kMaxRegistryBytes);
    EXPECT_GT(longRecords, c.leastLong);
    EXPECT_LT(longRecords, kShort / 2);
    if (!c.shortFirst) {
      // The limit that was reached is named.
      const std::vector<std::string> log = LogTail();
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].rfind("[w] Receivers: registry full (24 MiB of records in " +
                                 std::to_string(Registry().Count()) +
                                 " devices), new devices are not added: ",
                             0),
                0u)
          << log[0];
    }
    if (c.pingRound) {
      const std::size_t before = Registry().Count();
      // Silent past the limit: they may give way.
      gFakeNow += kSilenceLimit + 1;
      Registry().StartPingRound();
      Registry().MergeReceiver(longDevice("192.168.7.1"));
      EXPECT_TRUE(Registry().Contains("192.168.7.1"));
      EXPECT_FALSE(Registry().Contains(NumberedAddress(0)));
      EXPECT_EQ(Registry().Count(), before);
      EXPECT_LE(Registry().Bytes(), kMaxRegistryBytes);
    }
  }
}

// Ages are taken in 32-bit arithmetic that wraps around, so that the 21 seconds hold when the
// clock crosses 2^31 seconds (January 2038) and 2^32.
TEST_F(RegistryTest, ExpiryHoldsAcrossTheEndOfTheThirtyTwoBitRange) {
  constexpr std::int64_t k2038 = std::int64_t{1} << 31;
  constexpr std::int64_t k2106 = std::int64_t{1} << 32;
  struct Case {
    std::int64_t merged;
    std::int64_t age;
    bool kept;
  };
  const Case cases[] = {
      {k2038 - 30, 21, true}, {k2038 - 30, 22, false}, {k2038 - 5, 0, true},
      {k2038 - 5, 21, true},  {k2038 - 5, 22, false},  {k2038 - 1, 1, true},
      {k2038, 0, true},       {k2038, 5, true},        {k2038, 6, true},
      {k2038 + 3, 21, true},  {k2038 + 3, 22, false},  {k2038 + 100000, 21, true},
      {k2106 - 3, 21, true},  {k2106 - 3, 22, false},  {k2106 + 1, 21, true},
      {k2038 + 3, -30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("merged " + std::to_string(c.merged) + ", age " + std::to_string(c.age));
    Registry().Reset();
    gFakeNow = c.merged;
    Registry().MergeReceiver(Device("10.0.0.1"));
    gFakeNow = c.merged + c.age;
    Registry().ExpireReceivers(21);
    EXPECT_EQ(Registry().Count(), c.kept ? 1u : 0u);
  }
}

TEST(AgeSeconds, WrapsAroundInThirtyTwoBits) {
  struct Case {
    std::int64_t now;
    std::int32_t lastSeen;
    std::int32_t age;
  };
  const Case cases[] = {
      {1'700'000'021, 1'700'000'000, 21},
      {1'700'000'000, 1'700'000'030, -30},
      {(std::int64_t{1} << 31) + 10, INT32_MAX, 11},
      {(std::int64_t{1} << 31) + 10, INT32_MIN, 10},
      {std::int64_t{1} << 32, -1, 1},
      {(std::int64_t{1} << 32) + 4, 0, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AgeSeconds(c.now, c.lastSeen), c.age) << c.now << " - " << c.lastSeen;
  }
}

std::atomic<int> gClockReadings{0};
std::int64_t CountedNow() {
  ++gClockReadings;
  return gFakeNow.load();
}

// One pass over the records, against one reading of the clock; the rest keep their order and
// are found at their new places.
TEST_F(RegistryTest, ExpiryRemovesInOnePassWithOneClockReading) {
  const std::int64_t start = gFakeNow;
  // Every second device has been silent for 30 seconds, the others have just answered.
  for (int i = 0; i < 8; ++i) {
    gFakeNow = start + (i % 2 == 0 ? 0 : 30);
    Registry().MergeReceiver(Device("10.0.0." + std::to_string(i)));
  }
  gFakeNow = start + 30;
  Engine().SetClock(&CountedNow);
  gClockReadings = 0;
  Drain();
  Registry().ExpireReceivers(21);
  EXPECT_EQ(gClockReadings.load(), 1);
  EXPECT_TRUE(Drain());
  Engine().SetClock(&FakeNow);
  EXPECT_EQ(Addresses(Registry()),
            (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "10.0.0.5", "10.0.0.7"}));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Registry().FindReceiver("10.0.0." + std::to_string(i)), i % 2 == 0 ? -1 : i / 2);
  }
}

}  // namespace
}  // namespace lanspotter::test
