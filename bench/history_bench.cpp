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

void BM_HistoryRound(benchmark::State& state) {
  const auto devices = static_cast<std::size_t>(state.range(0));
  char pattern[] = "/tmp/lanspotter-history-bench-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  const std::filesystem::path file = dir / "history.db";
  std::string error;
  std::unique_ptr<HistoryStore> store = HistoryStore::OpenForWriting(file, kDefaultKeepDays, error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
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
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HistoryRound)->Arg(10000)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanspotter::bench
