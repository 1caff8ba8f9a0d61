// One SyncTable pass over kKnownDevices devices with the auto width on, offscreen: the first
// pass, which adds every row, and a pass over rows already there, in which every record changed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStatusBar>
#include <QTreeWidget>

#include "bench/known_devices.h"
#include "config/options.h"
#include "diag/event_log.h"
#include "discovery/protocol.h"
#include "discovery/receiver.h"
#include "table/device_table.h"

namespace lanspotter::bench {
namespace {

// The window's table and status bar, without the window.
struct Table {
  Table() {
    SetUpDeviceTable(&table);
    BuildColumns(&table);
  }
  QTreeWidget table;
  QStatusBar statusBar;
};

// Every device's reply, with `temperature` as its last field.
void MergeAll(const std::vector<BenchDevice>& devices, const std::string& temperature) {
  for (const BenchDevice& d : devices) {
    HandleUdpMessage(d.address, d.reply.substr(0, d.reply.rfind(',') + 1) + temperature);
  }
}

void BM_SyncTableFirstPass(benchmark::State& state) {
  CfgAutoWidth = true;
  EventLog().Reset();
  Receivers().Reset();
  const std::vector<BenchDevice> devices = MakeDevices("10.1");
  MergeAll(devices, "1");
  for (auto _ : state) {
    state.PauseTiming();
    Table t;
    Receivers().SetSyncNeeded();
    state.ResumeTiming();
    SyncTable(&t.table, &t.statusBar);
    state.PauseTiming();
    if (t.table.topLevelItemCount() != static_cast<int>(devices.size())) {
      state.SkipWithError("rows missing");
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SyncTableFirstPass)->Unit(benchmark::kMillisecond);

void BM_SyncTableEveryRowChanged(benchmark::State& state) {
  CfgAutoWidth = true;
  CfgColTemp = true;
  EventLog().Reset();
  Receivers().Reset();
  const std::vector<BenchDevice> devices = MakeDevices("10.1");
  MergeAll(devices, "0");
  Table t;
  SyncTable(&t.table, &t.statusBar);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every device reports another temperature, a shown column.
    MergeAll(devices, std::to_string(++round));
    state.ResumeTiming();
    SyncTable(&t.table, &t.statusBar);
  }
  CfgColTemp = false;
}
BENCHMARK(BM_SyncTableEveryRowChanged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lanspotter::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
