// The LAN load run: one PING answered by kKnownDevices simulated receivers at once, all from
// one simulator holding every address on its host's interface, on a LAN of network namespaces.
// Prints how many reached the registry and when, then the scanner's device count and peak
// memory in the same LAN. Runs only inside a private network namespace.
//
//   lan_load_bench            builds the LAN and runs both measurements
//   lan_load_bench probe B N  (on the scanning host) one PING to B, waits for N devices
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/known_devices.h"
#include "discovery/discovery_engine.h"
#include "discovery/udp_endpoint.h"
#include "net/broadcast_targets.h"
#include "support/netns.h"
#include "support/process.h"

namespace lanspotter::bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kBroadcast = "10.78.255.255";

// One PING to `broadcast`, then the registry watched for `expected` devices for a second, and
// once more a second later for stragglers.
int Probe(const std::string& broadcast, std::size_t expected) {
  std::atomic<int> datagrams{0};
  DiscoveryEngine engine;
  UdpEndpoint& endpoint = engine.Endpoint();
  try {
    endpoint.Activate([&](const std::string& sender, std::string_view bytes) {
      engine.HandleDatagram(sender, bytes);
      ++datagrams;
    });
  } catch (const EndpointError& e) {
    std::fprintf(stderr, "probe: %s\n", e.what());
    return 1;
  }
  // The own addresses, so that the PING's echo is not taken for a device.
  RefreshTargets(engine.Targets(), TargetSources{});
  const auto start = Clock::now();
  endpoint.Send(broadcast, ReceiverPort, "PING");
  auto last = start;
  std::size_t seen = 0;
  while (Clock::now() - start < std::chrono::seconds(1)) {
    const std::size_t count = engine.Registry().Count();
    if (count != seen) {
      seen = count;
      last = Clock::now();
    }
    if (seen >= expected) {
      break;
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  std::this_thread::sleep_until(start + std::chrono::seconds(2));
  const double lastMs = std::chrono::duration<double, std::milli>(last - start).count();
  std::printf(
      "one PING: %zu of %zu devices in the registry within 1 s, the last %.1f ms after "
      "the PING; %zu after 2 s; %d datagrams handled\n",
      seen, expected, lastMs, engine.Registry().Count(), datagrams.load());
  return seen >= expected ? 0 : 1;
}

// Whether this process runs in a host of a lab (NetnsLab names them "ls<pid>-<host>"), where
// a PING reaches only simulated devices.
bool InLabHost() {
  FILE* pipe = popen("ip netns identify 2>/dev/null", "r");
  if (pipe == nullptr) {
    return false;
  }
  char name[256] = {};
  const bool read = std::fgets(name, sizeof name, pipe) != nullptr;
  pclose(pipe);
  return read && std::string(name).rfind("ls", 0) == 0;
}

// Runs `argv` to its end; its exit code, with its output in `out` and its peak memory in KiB.
int RunMeasured(const std::vector<std::string>& argv, const std::string& out, long& maxRssKiB) {
  const pid_t pid = test::Spawn(argv, out, "/dev/null");
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  maxRssKiB = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunLab() {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::vector<BenchDevice> devices = MakeDevices("10.78");
  const std::string tag = std::to_string(getpid());
  const std::string batchFile = "/tmp/lanspotter-lan-load-" + tag + ".batch";
  const std::string repliesFile = "/tmp/lanspotter-lan-load-" + tag + ".replies";
  const std::string outFile = "/tmp/lanspotter-lan-load-" + tag + ".json";
  {
    std::ofstream batch(batchFile);
    std::ofstream replies(repliesFile);
    for (const BenchDevice& d : devices) {
      batch << "addr add " << d.address << "/16 dev eth0\n";
      replies << d.address << ' ' << d.reply << '\n';
    }
  }
  int result = 1;
  {
    test::NetnsLab lab;
    lab.AddHost("scan");
    lab.AddHost("dev");
    lab.Link("scan", "eth0", "10.78.0.1/16", "dev", "eth0", "10.78.0.2/16");
    lab.Exec("scan", "ip route add default dev eth0");
    lab.Exec("dev", "ip -batch " + batchFile);
    test::ChildProcess devsim(lab.On(
        "dev", {LANSPOTTER_DEVSIM_BIN, "answer", "--file", repliesFile, "--duration", "60"}));
    if (!devsim.WaitForOutput("ready", std::chrono::seconds(5))) {
      std::fprintf(stderr, "the simulator did not start: %s\n", devsim.Stderr().c_str());
    } else {
      test::ChildProcess probe(
          lab.On("scan", {self, "probe", kBroadcast, std::to_string(devices.size())}));
      const int probed = probe.Wait(std::chrono::seconds(10));
      std::printf("%s%s", probe.Stdout().c_str(), probe.Stderr().c_str());

      long maxRssKiB = 0;
      const int scanned =
          RunMeasured(lab.On("scan", {LANSPOTTER_SCAN_BIN, "--seconds", "2", "--format", "json"}),
                      outFile, maxRssKiB);
      std::ifstream out(outFile);
      const auto listed = nlohmann::json::parse(out, nullptr, false);
      const std::size_t count = listed.is_array() ? listed.size() : 0;
      std::printf("scanner: exit %d, %zu devices listed, peak RSS %.1f MB\n", scanned, count,
                  static_cast<double>(maxRssKiB) / 1024.0);
      result = probed == 0 && scanned == 0 && count == devices.size() ? 0 : 1;
    }
  }
  std::remove(batchFile.c_str());
  std::remove(repliesFile.c_str());
  std::remove(outFile.c_str());
  return result;
}

}  // namespace
}  // namespace lanspotter::bench

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "probe" && lanspotter::bench::InLabHost()) {
    return lanspotter::bench::Probe(args[1], std::stoul(args[2]));
  }
  if (!args.empty() || !lanspotter::test::IsIsolatedNetwork()) {
    std::fprintf(stderr,
                 "lan_load_bench sends datagrams: run it without arguments inside a private "
                 "network namespace (see docs/performance.md)\n");
    return 1;
  }
  return lanspotter::bench::RunLab();
}
