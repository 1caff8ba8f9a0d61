// The agent's live page over a registry of many devices, for bench/live_page_bench.sh: the
// same server, page and event stream as the agent, fed by replies merged in this process
// instead of a LAN, so that 10,000 devices need no 10,000 addresses.
//
//   live_page_server PORT DEVICES CHANGING ROUND_MS
//
// Every ROUND_MS all DEVICES answer; CHANGING of them (in turn) with a new uptime and
// temperature. A line "rename N" on standard input renames device N (sent with the next batch)
// and prints "renamed". Prints "ready" once it listens; ends at the end of its input.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "agent/fleet_state.h"
#include "agent/live_page.h"
#include "agent/metrics_server.h"
#include "discovery/receiver.h"

namespace {

using namespace lanspotter;
using Clock = std::chrono::steady_clock;

std::string Address(int i) {
  return "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

DeviceRecord Reply(int i, int round, const std::string& name) {
  DeviceRecord r;
  r.DeviceType = i % 3 == 0 ? "TX-5" : "RX-300";
  r.IPAddress = Address(i);
  r.Hostname = name;
  r.SoftwareVersion = "1." + std::to_string(i % 12) + "." + std::to_string(i % 7);
  r.MACAddress = "AA:BB:CC:" + std::to_string(10 + i / 10000 % 90) + ":" +
                 std::to_string(10 + i / 100 % 90) + ":" + std::to_string(10 + i % 90);
  r.Uptime = std::to_string(round / 6 + i % 100) + "d 0" + std::to_string(round % 10) + ":00";
  r.Temperature = std::to_string(40 + (i + round) % 20) + "." + std::to_string(round % 10);
  ReadValues(r);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: live_page_server PORT DEVICES CHANGING ROUND_MS\n";
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
  const int devices = std::stoi(argv[2]);
  const int changing = std::stoi(argv[3]);
  const std::chrono::milliseconds roundTime(std::stoi(argv[4]));

  DeviceRegistry registry;
  agent::FleetView fleet(registry);
  agent::LivePage page(fleet);
  agent::MetricsServer server([] { return std::string(); }, [] { return std::string(); }, {},
                              [&page](const agent::HttpRequest& request, std::string_view path) {
                                return page.Answer(request, path);
                              });
  std::string error;
  if (!server.Start({"127.0.0.1", port}, error)) {
    std::cerr << error << "\n";
    return 1;
  }
  std::vector<int> round(static_cast<std::size_t>(devices), 0);
  for (int i = 0; i < devices; ++i) {
    registry.MergeReceiver(Reply(i, 0, "rx-" + std::to_string(i)));
  }
  std::mutex mutex;  // the watch loop's steps and a rename
  page.Step(fleet.Update(agent::UnixSeconds()), agent::UnixSeconds());
  std::cout << "ready" << std::endl;

  std::atomic<bool> stop{false};
  std::thread loop([&] {
    int turn = 0;
    auto next = Clock::now() + roundTime;
    while (!stop) {
      if (Clock::now() >= next) {
        next += roundTime;
        for (int i = 0; i < devices; ++i) {
          const bool changes = (i - turn * changing % devices + devices) % devices < changing;
          if (changes) {
            ++round[static_cast<std::size_t>(i)];
          }
          registry.MergeReceiver(
              Reply(i, round[static_cast<std::size_t>(i)], "rx-" + std::to_string(i)));
        }
        ++turn;
      }
      {
        std::lock_guard lock(mutex);
        const std::int64_t now = agent::UnixSeconds();
        page.Step(fleet.Update(now), now);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("rename ", 0) == 0) {
      const int i = std::stoi(line.substr(7));
      std::lock_guard lock(mutex);
      registry.MergeReceiver(Reply(i, round[static_cast<std::size_t>(i)], "renamed"));
      const std::int64_t now = agent::UnixSeconds();
      page.Step(fleet.Update(now), now);
      std::cout << "renamed" << std::endl;
    }
  }
  stop = true;
  loop.join();
  server.Stop();
  return 0;
}
