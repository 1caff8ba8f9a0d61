// One refresh of the window's device table over N devices with the auto width on, offscreen:
// the first, which adds every row; one in which every record changed; one that adds a new
// device or changes one among N; a click on a header that sorts N rows; and the Uptime column
// switched on and off, in place as Settings › Apply and the header's chooser do it, and by
// building the columns anew.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QStringList>
#include <QWidget>

#include "bench/known_devices.h"
#include "config/settings.h"
#include "diag/event_log.h"
#include "discovery/discovery_engine.h"
#include "gui/device_table.h"
#include "gui/device_view.h"

namespace lanspotter::bench {
namespace {

// The window's table and status bar, in a bare window.
struct Table {
  // The auto width is on, as at program start.
  explicit Table(DeviceRegistry& registry, const Settings& settings = {})
      : view(new DeviceView(&window)),
        statusBar(new QStatusBar(&window)),
        devices(registry, view, statusBar, &window) {
    devices.UseSettings(settings);
  }
  int Rows() const { return view->model()->rowCount(); }
  QWidget window;
  DeviceView* view;
  QStatusBar* statusBar;
  DeviceTable devices;
};

// The devices' subnets, so that their replies are taken.
void AddDeviceSubnets(DiscoveryEngine& engine) {
  engine.Targets().AddTarget("10.1.0.1", "10.1.255.255");
  engine.Targets().AddTarget("10.250.0.100", "10.250.0.255");
}

// Every device's reply, with `temperature` as its last field.
void MergeAll(DiscoveryEngine& engine, const std::vector<BenchDevice>& devices,
              const std::string& temperature) {
  for (const BenchDevice& d : devices) {
    engine.HandleMessage(d.address, d.reply.substr(0, d.reply.rfind(',') + 1) + temperature);
  }
}

// The table sizes every bench runs with; 4,000 is the size of the one-new-device goal.
void Sizes(benchmark::internal::Benchmark* bench) {
  for (const int devices : {1000, 4000, 10000, 50000}) {
    bench->Arg(devices);
  }
}

int Size(const benchmark::State& state) {
  return static_cast<int>(state.range(0));
}

void BM_SyncTableFirstPass(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", Size(state));
  MergeAll(engine, devices, "1");
  for (auto _ : state) {
    state.PauseTiming();
    Table t(engine.Registry());
    state.ResumeTiming();
    // Subscribes and shows the registry as it is.
    t.devices.BuildColumns();
    state.PauseTiming();
    if (t.Rows() != static_cast<int>(devices.size())) {
      state.SkipWithError("rows missing");
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SyncTableFirstPass)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_SyncTableEveryRowChanged(benchmark::State& state) {
  Settings withTemperature;
  withTemperature.showTemperature = true;
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", Size(state));
  MergeAll(engine, devices, "0");
  Table t(engine.Registry(), withTemperature);
  t.devices.BuildColumns();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every device reports another temperature, a shown column.
    MergeAll(engine, devices, std::to_string(++round));
    state.ResumeTiming();
    t.devices.Refresh();
    // A large batch is shown in slices, one per turn of the event loop.
    while (t.devices.SlicesPending()) {
      QCoreApplication::processEvents();
    }
  }
}
BENCHMARK(BM_SyncTableEveryRowChanged)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_SyncTableOneNewDevice(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", Size(state));
  MergeAll(engine, devices, "1");
  Table t(engine.Registry());
  t.devices.BuildColumns();
  const std::string reply = "Receiver,host-new,x,2.0.1,AA:BB:CC:FF:00:01,1d 00:00,40.0";
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The device of the round before leaves, so that every round adds to the same count.
    const std::string address = "10.250.0." + std::to_string(round++ % 2 + 1);
    const std::string before = "10.250.0." + std::to_string(round % 2 + 1);
    const int gone = engine.Registry().FindReceiver(before);
    if (gone >= 0) {
      engine.Registry().DeleteReceiver(gone);
      t.devices.Refresh();
    }
    engine.HandleMessage(address, reply);
    state.ResumeTiming();
    t.devices.Refresh();
    state.PauseTiming();
    if (t.Rows() != Size(state) + 1) {
      state.SkipWithError("the new row is missing");
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SyncTableOneNewDevice)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// One device among N changes its host name (a shown column); the refresh that shows it.
void BM_SyncTableOneChange(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", Size(state));
  MergeAll(engine, devices, "1");
  Table t(engine.Registry());
  t.devices.BuildColumns();
  const BenchDevice& one = devices[devices.size() / 2];
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine.HandleMessage(one.address, "Receiver,host-" + std::to_string(++round % 2) +
                                          ",x,2.0.1,AA:BB:CC:FF:00:01,1d 00:00,1");
    state.ResumeTiming();
    t.devices.Refresh();
  }
}
BENCHMARK(BM_SyncTableOneChange)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// A click on a header: the table of N rows sorted by the host names, then by the addresses.
void BM_HeaderSort(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", Size(state));
  MergeAll(engine, devices, "1");
  Table t(engine.Registry());
  t.devices.BuildColumns();
  int round = 0;
  for (auto _ : state) {
    t.view->sortByColumn(++round % 2 + 1, Qt::AscendingOrder);
  }
}
BENCHMARK(BM_HeaderSort)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The table of N rows in a shown window, every optional column on, sorted by the host names.
struct ShownTable {
  explicit ShownTable(DiscoveryEngine& engine) : t(engine.Registry(), AllColumns()) {
    t.window.resize(1000, 700);
    t.view->resize(1000, 650);
    t.window.show();
    t.devices.BuildColumns();
    t.view->sortByColumn(2, Qt::AscendingOrder);
    QCoreApplication::processEvents();
  }
  static Settings AllColumns() {
    Settings settings;
    settings.showUptime = true;
    settings.showTemperature = true;
    return settings;
  }
  Table t;
};

// A key typed in the filter field of a shown, sorted table of N rows: one more character
// (0), which hides rows, or the field emptied (1), which brings every row back in its place.
void BM_FilterKey(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", Size(state));
  MergeAll(engine, devices, "1");
  ShownTable shown(engine);
  const bool emptied = state.range(1) != 0;
  const QStringList typed = {"h", "ho", "host-1", "host-12", "host-123"};
  int key = 0;
  for (auto _ : state) {
    if (emptied) {
      state.PauseTiming();
      shown.t.devices.SetFilter("host-123");
      QCoreApplication::processEvents();
      state.ResumeTiming();
      shown.t.devices.SetFilter(QString());
    } else {
      if (key == 0) {
        state.PauseTiming();
        shown.t.devices.SetFilter(QString());
        QCoreApplication::processEvents();
        state.ResumeTiming();
      }
      shown.t.devices.SetFilter(typed[key]);
      key = (key + 1) % static_cast<int>(typed.size());
    }
    // The view lays the rows out as it would before the next paint.
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_FilterKey)
    ->ArgsProduct({{10000, 50000}, {0, 1}})
    ->ArgNames({"devices", "emptied"})
    ->Unit(benchmark::kMillisecond);

// A click on each column's header in a shown table of N rows, ascending and descending in turn.
void BM_HeaderSortByColumn(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", Size(state));
  MergeAll(engine, devices, "1");
  ShownTable shown(engine);
  const int column = static_cast<int>(state.range(1));
  bool descending = false;
  for (auto _ : state) {
    descending = !descending;
    shown.t.view->sortByColumn(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_HeaderSortByColumn)
    ->ArgsProduct({{50000}, {0, 1, 2, 3, 4, 5, 6}})
    ->ArgNames({"devices", "column"})
    ->Unit(benchmark::kMillisecond);

// The CPU time of this thread so far, in milliseconds: under load, wall time says more of
// the other processes than of this one.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Every device of a shown table of N rows reports another uptime and temperature; the time
// until the table shows them all, and the longest single turn of the event loop meanwhile
// (counters longest_cpu_ms, from this thread's CPU time, and longest_wall_ms).
void BM_EveryRowChangedLongestTurn(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", Size(state));
  MergeAll(engine, devices, "1");
  ShownTable shown(engine);
  int round = 0;
  double longestCpu = 0;
  double longestWall = 0;
  const auto turn = [&](const auto& step) {
    QElapsedTimer wall;
    wall.start();
    const double cpu = ThreadCpuMs();
    step();
    longestCpu = std::max(longestCpu, ThreadCpuMs() - cpu);
    longestWall = std::max(longestWall, static_cast<double>(wall.nsecsElapsed()) / 1e6);
  };
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    for (const BenchDevice& d : devices) {
      const std::string head = d.reply.substr(0, d.reply.find(",12d"));
      engine.HandleMessage(d.address,
                           head + "," + std::to_string(round) + "d 00:00," + std::to_string(round));
    }
    state.ResumeTiming();
    turn([&] { shown.t.devices.Refresh(); });
    while (shown.t.devices.SlicesPending()) {
      turn([] { QCoreApplication::processEvents(); });
    }
  }
  state.counters["longest_cpu_ms"] = longestCpu;
  state.counters["longest_wall_ms"] = longestWall;
}
BENCHMARK(BM_EveryRowChangedLongestTurn)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The Uptime column switched on or off in a table of N rows: in place (0) or built anew (1).
void BM_SwitchColumn(benchmark::State& state) {
  EventLog().Reset();
  DiscoveryEngine engine;
  AddDeviceSubnets(engine);
  const std::vector<BenchDevice> devices = MakeDevices("10.1", static_cast<int>(state.range(0)));
  MergeAll(engine, devices, "1");
  Settings settings;
  Table t(engine.Registry(), settings);
  t.devices.BuildColumns();
  const bool rebuilt = state.range(1) != 0;
  for (auto _ : state) {
    settings.showUptime = !settings.showUptime;
    t.devices.UseSettings(settings);
    if (rebuilt) {
      t.devices.BuildColumns();
    } else {
      t.devices.UpdateColumns();
    }
  }
}
BENCHMARK(BM_SwitchColumn)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"devices", "rebuilt"})
    ->Unit(benchmark::kMillisecond);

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
