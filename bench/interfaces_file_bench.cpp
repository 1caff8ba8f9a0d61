// Reading a large interfaces file into the target list: 80,000 distinct lines, and 100 MB of
// random bytes, as a user's mistake or a hostile file could make it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "config/interfaces_file.h"
#include "diag/event_log.h"
#include "net/broadcast_targets.h"

namespace lanspotter::bench {
namespace {

namespace fs = std::filesystem;

fs::path BenchFile(const std::string& name) {
  return fs::temp_directory_path() / ("lanspotter-bench-" + std::to_string(getpid()) + "-" + name);
}

void ReadFile(benchmark::State& state, const fs::path& path) {
  for (auto _ : state) {
    BroadcastTargetList list;
    ReadInterfacesFile(path.string(), list);
    EventLog().Reset();
    benchmark::DoNotOptimize(list.Count());
  }
  fs::remove(path);
}

void BM_InterfacesFileLines(benchmark::State& state) {
  const fs::path path = BenchFile("lines");
  {
    std::ofstream file(path, std::ios::binary);
    for (int i = 0; i < state.range(0); ++i) {
      file << "10." << i / 65536 << '.' << i / 256 % 256 << '.' << i % 256 << "=10.255.255.255\n";
    }
  }
  ReadFile(state, path);
}
BENCHMARK(BM_InterfacesFileLines)->Arg(80000)->Unit(benchmark::kMillisecond);

void BM_InterfacesFileRandomBytes(benchmark::State& state) {
  const fs::path path = BenchFile("random");
  {
    std::mt19937 random(11);
    std::string bytes(static_cast<std::size_t>(state.range(0)), '\0');
    for (char& c : bytes) {
      c = static_cast<char>(random() & 0xFF);
    }
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ReadFile(state, path);
}
BENCHMARK(BM_InterfacesFileRandomBytes)->Arg(100'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanspotter::bench
