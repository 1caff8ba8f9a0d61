// Replies decoded, merged and logged per second with kKnownDevices devices already in the
// registry, in process: DiscoveryEngine::HandleMessage as the listener calls it, without the
// socket.
#include <benchmark/benchmark.h>

#include "bench/known_devices.h"
#include "diag/event_log.h"
#include "discovery/discovery_engine.h"

namespace lanspotter::bench {
namespace {

void BM_ReplyPathInProcess(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  // A machine with a few addresses of its own, which every reply is checked against.
  engine.Targets().AddTarget("10.1.0.1", "10.1.255.255");
  engine.Targets().AddTarget("192.168.1.20", "192.168.1.255");
  engine.Targets().AddTarget("172.16.0.5", "172.16.255.255");
  const std::vector<BenchDevice> devices = MakeDevices("10.1");
  for (const BenchDevice& d : devices) {
    engine.HandleMessage(d.address, d.reply);
  }
  if (engine.Registry().Count() != devices.size()) {
    state.SkipWithError("not every device is known");
    return;
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const BenchDevice& d = devices[next];
    engine.HandleMessage(d.address, d.reply);
    next = next + 1 == devices.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
  if (engine.Registry().Count() != devices.size()) {
    state.SkipWithError("a device was lost or doubled");
  }
}
BENCHMARK(BM_ReplyPathInProcess);

}  // namespace
}  // namespace lanspotter::bench
