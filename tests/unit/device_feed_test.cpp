#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "discovery/device_changes.h"
#include "discovery/receiver.h"
#include "support/devices.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using DeviceFeed = CoreTest;

constexpr FieldSet kIdentity{DeviceField::DeviceType, DeviceField::Hostname,
                             DeviceField::SoftwareVersion, DeviceField::MACAddress};

// One entry of a batch as the cases write it.
struct Entry {
  DeviceChangeKind kind;
  std::string address;
  FieldSet fields;
  RemovalCause cause = RemovalCause::None;
  std::string hostname = "h";

  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* out) {
  *out << static_cast<int>(e.kind) << " " << e.address << " host " << e.hostname << " cause "
       << static_cast<int>(e.cause)
       << (e.fields == FieldSet::All() ? " all"
           : e.fields.HasLastSeen()    ? " +seen"
                                       : "");
}

std::vector<Entry> Entries(const DeviceChangeBatch& batch) {
  std::vector<Entry> entries;
  for (const FeedChange& c : batch.Changes) {
    entries.push_back({c.Kind, c.Device.IPAddress, c.Fields, c.Cause, c.Device.Hostname});
  }
  return entries;
}

DeviceRecord Named(const std::string& ip, const std::string& host) {
  return Device(ip, "RX-300", host);
}

// Each case starts with 10.0.0.1 known to the subscriber (its batch taken) and the clock at 0 s.
TEST_F(DeviceFeed, CoalescesTheOperationsOfOneBatchPerAddress) {
  using K = DeviceChangeKind;
  struct Case {
    const char* name;
    FieldSet interest;
    std::function<void(DeviceRegistry&)> operations;
    std::vector<Entry> expected;
  };
  const FieldSet host{DeviceField::Hostname};
  const FieldSet uptime{DeviceField::Uptime};
  const Case cases[] = {
      {"nothing happened", kIdentity, [](DeviceRegistry&) {}, {}},
      {"a reply that changes nothing",
       kIdentity,
       [](DeviceRegistry& r) { r.MergeReceiver(Named("10.0.0.1", "h")); },
       {}},
      {"a reply a second later, last-seen wanted",
       FieldSet::All(),
       [](DeviceRegistry& r) {
         gFakeNow += 1;
         r.MergeReceiver(Named("10.0.0.1", "h"));
       },
       {{K::Changed, "10.0.0.1", FieldSet::LastSeen()}}},
      {"added",
       kIdentity,
       [](DeviceRegistry& r) { r.MergeReceiver(Named("10.0.0.2", "h")); },
       {{K::Added, "10.0.0.2", FieldSet::All()}}},
      {"added then changed is added, as it is now",
       kIdentity,
       [](DeviceRegistry& r) {
         r.MergeReceiver(Named("10.0.0.2", "h"));
         r.MergeReceiver(Named("10.0.0.2", "h2"));
       },
       {{K::Added, "10.0.0.2", FieldSet::All(), RemovalCause::None, "h2"}}},
      {"changed twice is changed once, as it is now",
       kIdentity,
       [](DeviceRegistry& r) {
         r.MergeReceiver(Named("10.0.0.1", "h2"));
         r.MergeReceiver(Named("10.0.0.1", "h3"));
       },
       {{K::Changed, "10.0.0.1", host, RemovalCause::None, "h3"}}},
      {"a change of a field not wanted",
       kIdentity,
       [](DeviceRegistry& r) {
         DeviceRecord d = Named("10.0.0.1", "h");
         d.Uptime = "2d";
         r.MergeReceiver(d);
       },
       {}},
      {"a change of a wanted field among others",
       uptime,
       [](DeviceRegistry& r) {
         DeviceRecord d = Named("10.0.0.1", "h2");
         d.Uptime = "2d";
         r.MergeReceiver(d);
       },
       {{K::Changed, "10.0.0.1", uptime, RemovalCause::None, "h2"}}},
      {"changed then expired is removed, as last seen",
       kIdentity,
       [](DeviceRegistry& r) {
         r.MergeReceiver(Named("10.0.0.1", "h2"));
         gFakeNow += 30;
         r.ExpireReceivers(21);
       },
       {{K::Removed, "10.0.0.1", {}, RemovalCause::Expired, "h2"}}},
      {"added then expired is nothing",
       kIdentity,
       [](DeviceRegistry& r) {
         gFakeNow += 30;
         r.MergeReceiver(Named("10.0.0.1", "h"));
         gFakeNow -= 30;
         r.MergeReceiver(Named("10.0.0.2", "h"));
         gFakeNow += 30;
         r.ExpireReceivers(21);
       },
       {}},
      {"deleted",
       kIdentity,
       [](DeviceRegistry& r) { r.DeleteReceiver(0); },
       {{K::Removed, "10.0.0.1", {}, RemovalCause::Deleted}}},
      {"removed then back unchanged is nothing",
       kIdentity,
       [](DeviceRegistry& r) {
         r.DeleteReceiver(0);
         r.MergeReceiver(Named("10.0.0.1", "h"));
       },
       {}},
      {"removed then back changed is changed in what differs",
       kIdentity,
       [](DeviceRegistry& r) {
         r.DeleteReceiver(0);
         r.MergeReceiver(Named("10.0.0.1", "h2"));
       },
       {{K::Changed, "10.0.0.1", host, RemovalCause::None, "h2"}}},
      {"in the order of their first change",
       kIdentity,
       [](DeviceRegistry& r) {
         r.MergeReceiver(Named("10.0.0.3", "h"));
         r.MergeReceiver(Named("10.0.0.1", "h2"));
         r.MergeReceiver(Named("10.0.0.2", "h"));
         r.MergeReceiver(Named("10.0.0.3", "h3"));
       },
       {{K::Added, "10.0.0.3", FieldSet::All(), RemovalCause::None, "h3"},
        {K::Changed, "10.0.0.1", host, RemovalCause::None, "h2"},
        {K::Added, "10.0.0.2", FieldSet::All()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gFakeNow = 0;
    DeviceRegistry registry(FakeNow);
    registry.MergeReceiver(Named("10.0.0.1", "h"));
    const SubscriberId id = registry.Subscribe(c.interest);
    const DeviceChangeBatch first = registry.TakeChanges(id);
    ASSERT_TRUE(first.Reset) << "a new subscriber starts from the snapshot";
    ASSERT_EQ(first.Snapshot, registry.Snapshot());

    c.operations(registry);
    const DeviceChangeBatch batch = registry.TakeChanges(id);
    EXPECT_FALSE(batch.Reset);
    EXPECT_EQ(Entries(batch), c.expected);
    EXPECT_TRUE(registry.TakeChanges(id).Empty()) << "each change is handed over once";
  }
}

TEST_F(DeviceFeed, EverySubscriberGetsEveryChangeOnce) {
  DeviceRegistry registry(FakeNow);
  const SubscriberId early = registry.Subscribe(kIdentity);
  registry.TakeChanges(early);
  registry.MergeReceiver(Named("10.0.0.1", "h"));
  const SubscriberId late = registry.Subscribe(kIdentity);
  registry.MergeReceiver(Named("10.0.0.2", "h"));

  EXPECT_EQ(Entries(registry.TakeChanges(early)),
            (std::vector<Entry>{{DeviceChangeKind::Added, "10.0.0.1", FieldSet::All()},
                                {DeviceChangeKind::Added, "10.0.0.2", FieldSet::All()}}));
  const DeviceChangeBatch first = registry.TakeChanges(late);
  EXPECT_TRUE(first.Reset);
  EXPECT_EQ(first.Snapshot.size(), 2u);
  registry.Unsubscribe(early);
  registry.MergeReceiver(Named("10.0.0.2", "h2"));
  EXPECT_EQ(Entries(registry.TakeChanges(late)),
            (std::vector<Entry>{{DeviceChangeKind::Changed, "10.0.0.2",
                                 FieldSet{DeviceField::Hostname}, RemovalCause::None, "h2"}}));
  EXPECT_TRUE(registry.TakeChanges(early).Empty()) << "gone subscribers get nothing";
}

// The notification comes once per batch: with the first change after a taken batch.
TEST_F(DeviceFeed, NotifiesOnTheFirstChangeAfterEachBatch) {
  DeviceRegistry registry(FakeNow);
  int notified = 0;
  const SubscriberId id = registry.Subscribe(kIdentity, [&] { ++notified; });
  registry.TakeChanges(id);
  registry.MergeReceiver(Named("10.0.0.1", "h"));
  registry.MergeReceiver(Named("10.0.0.2", "h"));
  EXPECT_EQ(notified, 1);
  registry.MergeReceiver(Named("10.0.0.1", "h"));
  EXPECT_EQ(notified, 1) << "no change, no news";
  registry.TakeChanges(id);
  registry.MergeReceiver(Named("10.0.0.1", "h2"));
  EXPECT_EQ(notified, 2);
  registry.Reset();
  EXPECT_EQ(notified, 2) << "already told";
  registry.TakeChanges(id);
  registry.Reset();
  EXPECT_EQ(notified, 3);
}

// A subscriber that does not take its batches holds at most the registry's cap of addresses;
// past it, it is told to re-read the snapshot.
TEST_F(DeviceFeed, ASubscriberFarBehindGetsAResetBatch) {
  DeviceRegistry registry(FakeNow);
  const auto address = [](std::size_t n) {
    return "10." + std::to_string(n >> 16) + "." + std::to_string((n >> 8) & 255) + "." +
           std::to_string(n & 255);
  };
  // Known devices that go, and as many new ones: every address is a change of its own.
  constexpr std::size_t kHalf = kMaxReceivers / 2 + 1;
  for (std::size_t n = 0; n < kHalf; ++n) {
    registry.MergeReceiver(Device(address(n)));
  }
  const SubscriberId id = registry.Subscribe(kIdentity);
  registry.TakeChanges(id);
  gFakeNow += 30;
  registry.ExpireReceivers(21);
  for (std::size_t n = kHalf; n < 2 * kHalf; ++n) {
    registry.MergeReceiver(Device(address(n)));
  }
  const DeviceChangeBatch batch = registry.TakeChanges(id);
  EXPECT_TRUE(batch.Reset);
  EXPECT_TRUE(batch.Changes.empty());
  EXPECT_EQ(batch.Snapshot, registry.Snapshot());
  EXPECT_TRUE(registry.TakeChanges(id).Empty());
}

// Watch mode reads the feed: the lines it reports, also after a reset batch.
TEST_F(DeviceFeed, WatchReportsIdentityChangesAndRecoversFromAReset) {
  using K = DeviceChangeKind;
  DeviceRegistry registry(FakeNow);
  const SubscriberId id = registry.Subscribe(kWatchedFields);
  WatchedDevices watched;
  const auto kinds = [](const std::vector<DeviceChange>& changes) {
    std::vector<std::pair<K, std::string>> out;
    for (const DeviceChange& c : changes) {
      out.emplace_back(c.Kind, c.Device.IPAddress + "/" + c.Device.Hostname);
    }
    return out;
  };
  using Lines = std::vector<std::pair<K, std::string>>;
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))), Lines{});
  registry.MergeReceiver(Named("10.0.0.1", "a"));
  registry.MergeReceiver(Named("10.0.0.2", "b"));
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))),
            (Lines{{K::Added, "10.0.0.1/a"}, {K::Added, "10.0.0.2/b"}}));
  DeviceRecord warmer = Named("10.0.0.1", "a");
  warmer.Temperature = "55";
  registry.MergeReceiver(warmer);
  registry.MergeReceiver(Named("10.0.0.2", "b2"));
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))), (Lines{{K::Changed, "10.0.0.2/b2"}}));

  // A reset batch (here by the registry's reset) is compared with what was reported.
  registry.Reset();
  registry.MergeReceiver(Named("10.0.0.2", "b3"));
  registry.MergeReceiver(Named("10.0.0.3", "c"));
  EXPECT_EQ(
      kinds(watched.Apply(registry.TakeChanges(id))),
      (Lines{{K::Removed, "10.0.0.1/a"}, {K::Changed, "10.0.0.2/b3"}, {K::Added, "10.0.0.3/c"}}));
  registry.DeleteReceiver(0);
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))), (Lines{{K::Removed, "10.0.0.2/b3"}}));
}

// With an agent beside it the registry keeps silent devices: for a watch a silent one is gone
// when it is marked, back when it answers, and its later removal is no news.
TEST_F(DeviceFeed, WatchReportsADeviceKeptSilentAsRemovedAndItsAnswerAsAdded) {
  using K = DeviceChangeKind;
  DeviceRegistry registry(FakeNow);
  const SubscriberId id = registry.Subscribe(kWatchedFields | FieldSet::Silent());
  WatchedDevices watched;
  const auto kinds = [](const std::vector<DeviceChange>& changes) {
    std::vector<std::pair<K, std::string>> out;
    for (const DeviceChange& c : changes) {
      out.emplace_back(c.Kind, c.Device.IPAddress);
    }
    return out;
  };
  using Lines = std::vector<std::pair<K, std::string>>;
  const SilentDevices keep = SilentDevices::KeepFor(3600);
  registry.MergeReceiver(Named("10.0.0.1", "a"));
  registry.MergeReceiver(Named("10.0.0.2", "b"));
  registry.StartPingRound();
  registry.MergeReceiver(Named("10.0.0.1", "a"));
  registry.MergeReceiver(Named("10.0.0.2", "b"));
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))),
            (Lines{{K::Added, "10.0.0.1"}, {K::Added, "10.0.0.2"}}));
  gFakeNow += 22;
  registry.MergeReceiver(Named("10.0.0.2", "b"));
  registry.ExpireReceivers(21, keep);
  ASSERT_TRUE(FindDevice(registry, "10.0.0.1")->Silent);
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))), (Lines{{K::Removed, "10.0.0.1"}}));
  // Forgotten: already gone for the watch.
  registry.ForgetSilent();
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))), Lines{});
  // New, heard in two rounds and silent before the watch looked: nothing to report.
  registry.MergeReceiver(Named("10.0.0.1", "a"));
  registry.StartPingRound();
  registry.MergeReceiver(Named("10.0.0.1", "a"));
  gFakeNow += 22;
  registry.MergeReceiver(Named("10.0.0.2", "b"));
  registry.ExpireReceivers(21, keep);
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))), Lines{});
  // A reset batch leaves it out too.
  registry.Reset();
  registry.MergeReceiver(Named("10.0.0.1", "a"));
  registry.StartPingRound();
  registry.MergeReceiver(Named("10.0.0.1", "a"));
  gFakeNow += 22;
  registry.ExpireReceivers(21, keep);
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))), (Lines{{K::Removed, "10.0.0.2"}}));
  // Back when it answers.
  registry.MergeReceiver(Named("10.0.0.1", "a"));
  EXPECT_EQ(kinds(watched.Apply(registry.TakeChanges(id))), (Lines{{K::Added, "10.0.0.1"}}));
}

}  // namespace
}  // namespace lanspotter::test
