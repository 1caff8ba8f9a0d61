// The registry at scale: merging replies and expiring silent devices with 1,000 to 50,000
// devices known. The clock is fixed, so that every run expires the same records.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "diag/event_log.h"
#include "discovery/device_changes.h"
#include "discovery/device_notices.h"
#include "discovery/receiver.h"

namespace lanspotter::bench {
namespace {

std::atomic<std::int64_t> gNow{1'000'000};

std::int64_t FixedNow() {
  return gNow.load();
}

std::vector<DeviceRecord> MakeRecords(std::size_t count) {
  std::vector<DeviceRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    DeviceRecord r;
    r.IPAddress = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) +
                  "." + std::to_string(i % 256);
    r.DeviceType = "RX-300";
    r.Hostname = "rx-" + n;
    r.SoftwareVersion = "1.0." + n;
    r.MACAddress = "AA:BB:CC:00:" + n;
    r.Uptime = "12d 03:04";
    r.Temperature = "41.5";
    records.push_back(std::move(r));
  }
  return records;
}

void Fill(DeviceRegistry& registry, const std::vector<DeviceRecord>& records, bool halfOld) {
  registry.Reset();
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Every second record has been silent for 30 seconds: removals spread over the whole array.
    gNow.store(halfOld && i % 2 == 0 ? 1'000'000 : 1'000'030);
    registry.MergeReceiver(records[i]);
  }
  gNow.store(1'000'030);
}

// N new devices merged into an empty registry.
void BM_MergeNew(benchmark::State& state) {
  DeviceRegistry registry(FixedNow);
  const std::vector<DeviceRecord> records = MakeRecords(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Fill(registry, records, false);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MergeNew)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// One reply of a known device, with N devices known.
void BM_MergeKnown(benchmark::State& state) {
  DeviceRegistry registry(FixedNow);
  const std::vector<DeviceRecord> records = MakeRecords(static_cast<std::size_t>(state.range(0)));
  Fill(registry, records, false);
  std::size_t next = 0;
  for (auto _ : state) {
    registry.MergeReceiver(records[next]);
    next = next + 1 == records.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MergeKnown)->Arg(1000)->Arg(10000)->Arg(50000);

// A new device in a full registry after a PING round: it takes a silent record's room. New
// addresses keep coming as in a flood of spoofed senders; every 16,384th merge also drops the
// displaced records, and every 65,536th takes the next round's candidates anew.
void BM_MergeNewIntoFull(benchmark::State& state) {
  DeviceRegistry registry(FixedNow);
  const std::vector<DeviceRecord> records = MakeRecords(2 * kMaxReceivers);
  std::vector<DeviceRecord> first(records.begin(), records.begin() + kMaxReceivers);
  Fill(registry, first, false);
  std::size_t next = kMaxReceivers;
  for (auto _ : state) {
    if (next % kMaxReceivers == 0) {
      registry.StartPingRound();
    }
    registry.MergeReceiver(records[next]);
    next = next + 1 == records.size() ? 0 : next + 1;
  }
  if (registry.Count() != kMaxReceivers) {
    state.SkipWithError("a new device was refused");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MergeNewIntoFull);

// One expiry with 21 seconds over N devices of which every second one is silent.
void BM_ExpireHalf(benchmark::State& state) {
  DeviceRegistry registry(FixedNow);
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const std::vector<DeviceRecord> records = MakeRecords(count);
  for (auto _ : state) {
    state.PauseTiming();
    Fill(registry, records, true);
    state.ResumeTiming();
    registry.ExpireReceivers(21);
  }
  if (registry.Count() != count / 2) {
    state.SkipWithError("not half of the devices expired");
  }
}
BENCHMARK(BM_ExpireHalf)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The desktop notices' look after a second in which each of N devices answered once: a copy
// of the registry compared with the previous one (range(1) 0), or the batch of the change feed
// for the silent mark, empty here (range(1) 1). A fixed count of runs: the replies between
// them take far longer than the look.
void BM_NoticeLook(benchmark::State& state) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const bool feed = state.range(1) == 1;
  const std::vector<DeviceRecord> records = MakeRecords(count);
  DeviceRegistry registry(FixedNow);
  Fill(registry, records, false);
  const SubscriberId id = registry.Subscribe(kArrivalFields);
  ArrivalWatch watch;
  watch.Apply(registry.TakeChanges(id));
  std::vector<DeviceRecord> known = registry.Snapshot();
  std::size_t told = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++gNow;
    for (const DeviceRecord& r : records) {
      registry.MergeReceiver(r);
    }
    state.ResumeTiming();
    if (feed) {
      told += watch.Apply(registry.TakeChanges(id)).Appeared.size();
    } else {
      std::vector<DeviceRecord> now = registry.Snapshot();
      told += DiffDevices(known, now).size();
      known = std::move(now);
    }
  }
  registry.Unsubscribe(id);
  if (told != 0) {
    state.SkipWithError("a device was told although none came or went");
  }
}
BENCHMARK(BM_NoticeLook)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lanspotter::bench
