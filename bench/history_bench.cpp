// The fleet's history with 10,000 devices that change every round: each round (a PING every
// ten seconds) every device answers with another software version. Timed is the recorder's work
// for one round: the registry's batch taken, turned into events, and the events and sightings
// written to a SQLite file in one transaction. Reported: the share of one core that this takes
// at one round per ten seconds, and how fast the file grows.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "discovery/receiver.h"
#include "fleet/history_recorder.h"

namespace lanspotter::bench {
namespace {

constexpr std::int64_t kRoundSeconds = 10;
constexpr double kRoundsPerDay = 86'400.0 / kRoundSeconds;

std::atomic<std::int64_t> gNow{1'780'000'000};

std::int64_t Now() {
  return gNow.load();
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

DeviceRecord Record(std::size_t i, std::int64_t round) {
  const std::string n = std::to_string(i);
  DeviceRecord r;
  r.IPAddress = "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
  r.DeviceType = "RX-300";
  r.Hostname = "rx-" + n;
  r.SoftwareVersion = "1.0." + std::to_string(round);
  // Unique for every device: a MAC shared by two answering addresses holds one of them back.
  char mac[18];
  std::snprintf(mac, sizeof mac, "AA:BB:CC:%02X:%02X:%02X", static_cast<unsigned>(i >> 16 & 0xFF),
                static_cast<unsigned>(i >> 8 & 0xFF), static_cast<unsigned>(i & 0xFF));
  r.MACAddress = mac;
  r.Uptime = std::to_string(round * kRoundSeconds);
  r.Temperature = "41.5";
  return r;
}

std::uintmax_t FileBytes(const std::filesystem::path& path) {
  std::error_code ec;
  std::uintmax_t bytes = std::filesystem::file_size(path, ec);
  const std::uintmax_t wal = std::filesystem::file_size(path.string() + "-wal", ec);
  return bytes + (ec ? 0 : wal);
}

// A history file in a folder of its own, removed with the object.
struct BenchFile {
  BenchFile() {
    char pattern[] = "/tmp/lanspotter-history-bench-XXXXXX";
    dir = mkdtemp(pattern);
    file = dir / "history.db";
  }
  ~BenchFile() { std::filesystem::remove_all(dir); }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  std::filesystem::path dir;
  std::filesystem::path file;
};

void BM_HistoryRound(benchmark::State& state) {
  const auto devices = static_cast<std::size_t>(state.range(0));
  BenchFile bench;
  std::string error;
  std::unique_ptr<HistoryStore> store =
      HistoryStore::OpenForWriting(bench.file, kDefaultKeepDays, error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::filesystem::path& file = bench.file;
  DeviceRegistry registry(Now, Now);
  const SubscriberId feed = registry.Subscribe(kTrackerInterest);
  FleetEventTracker tracker;
  std::int64_t round = 0;
  const auto answer = [&] {
    ++round;
    gNow += kRoundSeconds;
    registry.StartPingRound();
    for (std::size_t i = 0; i < devices; ++i) {
      registry.MergeReceiver(Record(i, round));
    }
  };
  const auto record = [&] {
    const DeviceChangeBatch batch = registry.TakeChanges(feed);
    const std::vector<FleetEvent> events = tracker.Apply(batch, Now());
    if (!store->Write(Sightings(batch), events, Now(), error)) {
      state.SkipWithError(error.c_str());
    }
    return events.size();
  };
  // The devices appear; what is measured is the rounds after.
  answer();
  record();
  const std::uintmax_t startBytes = FileBytes(file);
  double cpu = 0;
  std::size_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    answer();
    state.ResumeTiming();
    const double before = ThreadCpuSeconds();
    events += record();
    cpu += ThreadCpuSeconds() - before;
  }
  store.reset();
  const double rounds = static_cast<double>(state.iterations());
  const double bytesPerRound = static_cast<double>(FileBytes(file) - startBytes) / rounds;
  state.counters["core_share_pct"] = 100.0 * cpu / rounds / kRoundSeconds;
  state.counters["events_per_round"] = static_cast<double>(events) / rounds;
  state.counters["bytes_per_event"] = bytesPerRound / (static_cast<double>(events) / rounds);
  state.counters["MB_per_day"] = bytesPerRound * kRoundsPerDay / 1e6;
  registry.Unsubscribe(feed);
}
BENCHMARK(BM_HistoryRound)->Arg(10000)->Iterations(30)->Unit(benchmark::kMillisecond);

// The steady state of a long run: every device already holds its 10,000 events, so that each
// new event also removes the device's oldest. N devices, each changing every round, filled with
// F events each first (10,000: at the cap; 1,000: below it, the same writes without removals);
// reported as CPU per event: the difference is what the cap costs.
void BM_HistoryAtCap(benchmark::State& state) {
  const auto devices = static_cast<std::size_t>(state.range(0));
  BenchFile bench;
  std::string error;
  std::unique_ptr<HistoryStore> store =
      HistoryStore::OpenForWriting(bench.file, kDefaultKeepDays, error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::int64_t now = gNow.load();
  const auto round = [&](std::int64_t version) {
    std::vector<FleetEvent> events;
    for (std::size_t i = 0; i < devices; ++i) {
      const DeviceRecord r = Record(i, version);
      FleetEvent e;
      e.kind = FleetEventKind::Changed;
      e.timeUtc = now;
      e.ip = r.IPAddress;
      e.mac = DeviceMac(r);
      e.hostname = r.Hostname;
      e.deviceType = r.DeviceType;
      e.changed = {{"software_version", "1.0." + std::to_string(version - 1), r.SoftwareVersion}};
      events.push_back(std::move(e));
    }
    return events;
  };
  // Filled, a thousand rounds a write.
  const auto fill = static_cast<std::size_t>(state.range(1));
  for (std::size_t filled = 0; filled < fill; filled += 1000) {
    std::vector<FleetEvent> events;
    for (int r = 0; r < 1000; ++r) {
      now += kRoundSeconds;
      for (FleetEvent& e : round(static_cast<std::int64_t>(filled) + r)) {
        events.push_back(std::move(e));
      }
    }
    if (!store->Write({}, events, now, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  double cpu = 0;
  auto version = static_cast<std::int64_t>(fill);
  for (auto _ : state) {
    now += kRoundSeconds;
    const std::vector<FleetEvent> events = round(++version);
    const double before = ThreadCpuSeconds();
    if (!store->Write({}, events, now, error)) {
      state.SkipWithError(error.c_str());
    }
    cpu += ThreadCpuSeconds() - before;
  }
  const double perEvent = cpu / static_cast<double>(state.iterations() * devices);
  state.counters["us_per_event"] = perEvent * 1e6;
  // What 10,000 such devices would take of a core, a round every ten seconds.
  state.counters["core_share_pct_at_10000"] = 100.0 * perEvent * 10'000 / kRoundSeconds;
  store.reset();
}
BENCHMARK(BM_HistoryAtCap)
    ->Args({50, 1000})
    ->Args({50, static_cast<std::int64_t>(kMaxEventsPerDevice)})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanspotter::bench
