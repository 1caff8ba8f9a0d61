// The listener thread merges replies from hundreds of devices, each sending from an address of
// its own on loopback, while the main thread expires, rescans, syncs and dumps as the window
// does. Run under ThreadSanitizer this is the check that the shared state is guarded.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "discovery/detection.h"
#include "discovery/device_changes.h"
#include "discovery/receiver.h"
#include "discovery/udp_endpoint.h"
#include "support/device_sender.h"
#include "support/netns.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

constexpr int kDevices = 300;
constexpr int kRounds = 20;
// Datagrams sent but not yet handled; well below what the socket buffer holds, so that the
// kernel never drops one and every loss would be the program's.
constexpr int kInFlight = 64;
// Bounds every wait, so that a lost datagram fails the test instead of hanging it.
constexpr auto kPatience = std::chrono::seconds(120);

template <typename Predicate>
bool WaitUntil(Predicate done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

// 127.1.x.y: loopback's /8 makes every one of them a local address to send from.
std::string DeviceAddress(int device) {
  return "127.1." + std::to_string(device / 200) + "." + std::to_string(device % 200 + 2);
}

std::string Reply(int device, int round) {
  return "Stress,host-" + std::to_string(device) + ",x," + std::to_string(round) + ",MAC-" +
         std::to_string(device) + "\r\n";
}

// Own addresses that grow with every rescan, as when interfaces come up while running; on
// loopback, the one network here, whose senders are then taken.
std::atomic<int> gRescans{0};
std::vector<LocalAddress> GrowingAddresses() {
  std::vector<LocalAddress> items;
  const int count = ++gRescans;
  for (int i = 0; i < count; ++i) {
    items.push_back({true, "127.99." + std::to_string(i % 250) + ".1", "255.255.255.0"});
  }
  return items;
}

class ListenerStress : public CoreTest {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "sends datagrams: runs only inside a private network namespace";
    }
    CoreTest::SetUp();
    Targets().AddTarget("127.0.0.1", "127.255.255.255");
  }
};

void ExpectNoAddressTwice(const std::vector<DeviceRecord>& records) {
  std::set<std::string> seen;
  for (const DeviceRecord& r : records) {
    EXPECT_TRUE(seen.insert(r.IPAddress).second) << r.IPAddress << " listed twice";
  }
}

TEST_F(ListenerStress, EveryDeviceIsListedOnceWithItsLastReply) {
  std::atomic<int> handled{0};
  UdpEndpoint endpoint(0);
  endpoint.Activate([&](const std::string& from, std::string_view bytes) {
    Engine().HandleDatagram(from, bytes);
    ++handled;
  });

  // Devices that answered once, long ago: the first expiry must drop every one of them.
  constexpr int kSilent = 50;
  const DeviceSender sender;
  for (int i = 0; i < kSilent; ++i) {
    sender.Send(DeviceAddress(kDevices + i), "127.0.0.1", endpoint.Port(), Reply(kDevices + i, 0));
  }
  ASSERT_TRUE(WaitUntil([&] { return handled >= kSilent; }));
  ASSERT_EQ(Registry().Count(), static_cast<std::size_t>(kSilent));
  gFakeNow += kSilenceLimit + 1;

  std::atomic<bool> sending{true};
  std::atomic<bool> allHandled{false};
  std::thread devices([&] {
    int sent = kSilent;
    for (int round = 1; round <= kRounds; ++round) {
      for (int i = 0; i < kDevices; ++i) {
        if (!WaitUntil([&] { return sent - handled.load() < kInFlight; })) {
          sending = false;
          return;
        }
        sender.Send(DeviceAddress(i), "127.0.0.1", endpoint.Port(), Reply(i, round));
        ++sent;
      }
    }
    allHandled = WaitUntil([&] { return handled.load() == sent; });
    sending = false;
  });

  TargetSources sources;
  sources.localAddresses = GrowingAddresses;
  // A table following the change feed, as the window's model does.
  const SubscriberId feed = Registry().Subscribe(FieldSet::All());
  WatchedDevices table;
  int passes = 0;
  while (sending) {
    Registry().ExpireReceivers(kSilenceLimit);
    if (passes % 50 == 0) {
      RescanTargets(Targets(), sources);
    }
    table.Apply(Registry().TakeChanges(feed));
    ExpectNoAddressTwice(table.Known());
    if (passes % 20 == 0) {
      Registry().DumpReceivers();
    }
    ++passes;
  }
  devices.join();
  endpoint.Stop();
  ASSERT_TRUE(allHandled) << handled << " datagrams handled";

  // The table, once it took the last batch, holds exactly what the registry holds.
  table.Apply(Registry().TakeChanges(feed));
  Registry().Unsubscribe(feed);
  const auto byAddressOrder = [](std::vector<DeviceRecord> records) {
    std::sort(records.begin(), records.end(), [](const DeviceRecord& a, const DeviceRecord& b) {
      return a.IPAddress < b.IPAddress;
    });
    return records;
  };
  const std::vector<DeviceRecord> shown = byAddressOrder(table.Known());
  EXPECT_EQ(shown, byAddressOrder(Registry().Snapshot()));

  ASSERT_EQ(shown.size(), static_cast<std::size_t>(kDevices));
  std::map<std::string, const DeviceRecord*> byAddress;
  for (const DeviceRecord& r : shown) {
    byAddress[r.IPAddress] = &r;
  }
  for (int i = 0; i < kDevices; ++i) {
    SCOPED_TRACE(DeviceAddress(i));
    const auto it = byAddress.find(DeviceAddress(i));
    ASSERT_NE(it, byAddress.end());
    EXPECT_EQ(it->second->Hostname, "host-" + std::to_string(i));
    EXPECT_EQ(it->second->SoftwareVersion, std::to_string(kRounds));
    EXPECT_EQ(it->second->MACAddress, "MAC-" + std::to_string(i));
  }
  // The grown addresses, and the loopback entry of the set-up.
  EXPECT_EQ(Targets().Count(), static_cast<std::size_t>(std::min(gRescans.load(), 250)) + 1);
}

}  // namespace
}  // namespace lanspotter::test
