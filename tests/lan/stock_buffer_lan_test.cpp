// The scanner as an ordinary user on a stock Debian machine sees it: a receive buffer capped at
// net.core.rmem_max = 212992 (so 425,984 bytes granted), emulated for the scanner alone by an
// LD_PRELOAD shim, against thousands of receivers that answer a round's PINGs in one burst.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/log_line.h"
#include "support/process.h"
#include "support/test_lan.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

const std::string kShim = LANSPOTTER_RCVBUF_CAP_SO;

constexpr int kDevices = 4000;

// Device i's address in 10.78.0.0/20, host numbers ending in .0 and .255 left out.
std::string DeviceAddress(int i) {
  int host = 2;
  for (int n = 0;; ++host) {
    if (host % 256 == 0 || host % 256 == 255) {
      continue;
    }
    if (n++ == i) {
      break;
    }
  }
  return "10.78." + std::to_string(host / 256) + "." + std::to_string(host % 256);
}

// A LAN of a scanning host and a device host that holds `devices` addresses (DeviceAddress) in
// 10.78.0.0/`prefixLength`, both on a bridge as the scale bench builds it.
class StockBufferLanBase : public LanFixture {
 protected:
  void BuildLan(int devices, int prefixLength) {
    files_ = "/tmp/lanspotter-stock-buffer-" + std::to_string(getpid());
    const std::string prefix = "/" + std::to_string(prefixLength);
    NetnsLab& lab = lan_.Lab();
    lab.AddHost("switch");
    lab.AddHost("scan");
    lab.AddHost("dev");
    lab.Link("scan", "eth0", "10.78.0.1" + prefix, "switch", "p-scan", "");
    lab.Link("dev", "eth0", "", "switch", "p-dev", "");
    lan_.Exec("switch",
              "ip link add br0 type bridge && ip link set br0 up && "
              "ip link set p-scan master br0 && ip link set p-dev master br0");
    lan_.RouteOut();
    std::ofstream batch(files_ + ".batch");
    for (int i = 0; i < devices; ++i) {
      batch << "addr add " << DeviceAddress(i) << prefix << " dev eth0\n";
    }
    batch.close();
    lan_.Exec("dev", "ip -batch " + files_ + ".batch");
  }

  // The first `count` devices answer from now on; returns their addresses.
  std::set<std::string> Answering(int count) {
    std::ofstream replies(files_ + ".replies");
    std::set<std::string> addresses;
    for (int i = 0; i < count; ++i) {
      const std::string address = DeviceAddress(i);
      replies << address << " RX-300,rx-" << i << ",x,2.4." << i << ",02:00:00:00:00:00,1d,40\n";
      addresses.insert(address);
    }
    return addresses;
  }

  // The simulated receivers. With a hold-off of a few milliseconds they answer a round's PINGs
  // to 255.255.255.255 and to the subnet with one burst; without, each of them, as receivers do.
  std::unique_ptr<ChildProcess> StartDevices(const std::string& holdoff = "5") {
    auto devices = std::make_unique<ChildProcess>(
        lan_.On("dev", {DeviceSimulator(), "answer", "--duration", "120", "--holdoff", holdoff,
                        "--file", files_ + ".replies"}));
    EXPECT_TRUE(devices->WaitForOutput("ready", 10s)) << devices->Stderr();
    return devices;
  }

  // The scanner under the shim, with the stock cap unless `capBytes` gives another.
  // `prefix` runs it (e.g. taskset).
  std::vector<std::string> StockScan(std::vector<std::string> args,
                                     const std::string& capBytes = "212992",
                                     std::vector<std::string> prefix = {}) const {
    // verify_asan_link_order: the shim comes before the sanitizer's run-time in sanitizer builds.
    std::vector<std::string> argv = std::move(prefix);
    for (const std::string& part :
         {std::string("env"), "LD_PRELOAD=" + kShim, "RCVBUF_CAP_BYTES=" + capBytes,
          std::string("ASAN_OPTIONS=verify_asan_link_order=0"), ScannerProgram()}) {
      argv.push_back(part);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return lan_.On("scan", argv);
  }

  void TearDown() override {
    std::remove((files_ + ".batch").c_str());
    std::remove((files_ + ".replies").c_str());
  }

  std::string files_;
};

// Listed addresses of a scan's JSON output.
std::set<std::string> Listed(const std::string& json) {
  std::set<std::string> found;
  for (const auto& device : nlohmann::json::parse(json)) {
    found.insert(device["IPAddress"].get<std::string>());
  }
  return found;
}

// The datagrams the scanner's log says were lost.
std::uint64_t LoggedLosses(const std::string& log) {
  std::uint64_t lost = 0;
  for (const ParsedLogLine& line : ParseLogLines(log)) {
    if (line.level == 'w' && line.tag == "UDPServer" &&
        line.text.find(" lost: ") != std::string::npos) {
      lost += std::stoull(line.text);
    }
  }
  return lost;
}

// The log lines about losses and PINGs, for a failure's message.
std::string LossLines(const std::string& log) {
  std::string lines;
  for (const ParsedLogLine& line : ParseLogLines(log)) {
    if (line.tag == "UDPServer" || line.tag == "ping") {
      lines += line.Untimed() + "\n";
    }
  }
  return lines;
}

class StockBufferLan : public StockBufferLanBase {
 protected:
  void SetUp() override {
    LanFixture::SetUp();
    if (!IsSkipped()) {
      BuildLan(kDevices, 20);
    }
  }
};

TEST_F(StockBufferLan, EveryDefaultScanListsThousandsOfReceiversAnsweringInOneBurst) {
  struct Case {
    int devices;
    int runs;
  };
  // Four thousand replies overrun the granted buffer in most runs: each loss must be seen and
  // answered by a repeat round, also one at the very end of the burst.
  const Case cases[] = {{1000, 3}, {kDevices, 5}};
  for (const Case& c : cases) {
    const std::set<std::string> addresses = Answering(c.devices);
    const std::unique_ptr<ChildProcess> devices = StartDevices();
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(std::to_string(c.devices) + " devices, run " + std::to_string(run));
      // Beyond the devices' hold-off: each scan gets its own burst.
      std::this_thread::sleep_for(100ms);
      ChildProcess scan(StockScan({"--format", "json", "--log"}));
      ASSERT_EQ(scan.Wait(20s), 0) << scan.Stderr();
      const std::string log = scan.Stderr();
      // The shim took: the scanner got the stock cap.
      ASSERT_NE(log.find("[i] UDPServer: receive buffer 425984 bytes granted (4194304 asked)"),
                std::string::npos)
          << log.substr(0, 2000);
      const std::set<std::string> found = Listed(scan.Stdout());
      EXPECT_EQ(found, addresses) << "listed " << found.size() << " of " << c.devices << "\n"
                                  << LossLines(log);
    }
  }
}

// A thousand receivers in a /22, answering each round in one burst, while a CPU-bound process
// runs beside the scanner on each core: the reader is often late, and the stock buffer holds
// some 400 replies. Lost replies are asked for address by address, paced to what the buffer
// holds, so that every scan lists every receiver.
class BusyStockBufferLan : public StockBufferLanBase {
 protected:
  static constexpr int kReceivers = 1000;

  void SetUp() override {
    LanFixture::SetUp();
    if (!IsSkipped()) {
      BuildLan(kReceivers, 22);
    }
  }

  // One CPU-bound process per core on the scanning host, until the returned ones end.
  std::vector<std::unique_ptr<ChildProcess>> BusyCores() {
    std::vector<std::unique_ptr<ChildProcess>> busy;
    const long cores = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < cores; ++i) {
      busy.push_back(std::make_unique<ChildProcess>(lan_.On(
          "scan", {"taskset", "-c", std::to_string(i), "sh", "-c", "while :; do :; done"})));
    }
    return busy;
  }
};

// Keeps `process` from running for 20 ms of every 30 ms until it ends, as a machine whose cores
// are busy lets a program wait its turn: the reader comes late to most bursts.
std::unique_ptr<ChildProcess> Stutter(const ChildProcess& process) {
  const std::string pid = std::to_string(process.Pid());
  return std::make_unique<ChildProcess>(std::vector<std::string>{
      "sh", "-c",
      "while kill -STOP " + pid + " 2>/dev/null; do sleep 0.02; kill -CONT " + pid +
          "; sleep 0.01; done"});
}

TEST_F(BusyStockBufferLan, EveryScanListsAThousandReceiversBesideABusyProcessOnEachCore) {
  constexpr int kRuns = 2;
  const std::set<std::string> addresses = Answering(kReceivers);
  // Receivers answer every PING: each round's two broadcast PINGs bring two bursts.
  const std::unique_ptr<ChildProcess> devices = StartDevices("0");
  const auto busy = BusyCores();
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::this_thread::sleep_for(100ms);
    // On the first core with one of the busy processes.
    ChildProcess scan(StockScan({"--format", "json", "--log"}, "212992", {"taskset", "-c", "0"}));
    const auto stutter = Stutter(scan);
    ASSERT_EQ(scan.Wait(20s), 0) << scan.Stderr();
    const std::string log = scan.Stderr();
    ASSERT_NE(log.find("[i] UDPServer: receive buffer 425984 bytes granted (4194304 asked)"),
              std::string::npos)
        << log.substr(0, 2000);
    const std::set<std::string> found = Listed(scan.Stdout());
    EXPECT_EQ(found, addresses) << "listed " << found.size() << " of " << kReceivers << "\n"
                                << LossLines(log);
    EXPECT_EQ(log.find("the list may be incomplete"), std::string::npos) << LossLines(log);
    // Asking again must not re-create the burst: lost replies are asked for address by address.
    if (LoggedLosses(log) > 0) {
      EXPECT_NE(log.find(" replies were lost: asking "), std::string::npos) << LossLines(log);
      EXPECT_EQ(log.find("replies were lost: one more PING round"), std::string::npos)
          << LossLines(log);
    }
  }
}

// Replies lost that no pass makes good are said on standard error without --log: a subnet
// larger than a /20 is asked by its broadcast address again, and a buffer that holds a handful
// of replies loses most of each burst.
class LargeSubnetStockBufferLan : public StockBufferLanBase {
 protected:
  static constexpr int kReceivers = 300;

  void SetUp() override {
    LanFixture::SetUp();
    if (!IsSkipped()) {
      BuildLan(kReceivers, 16);
    }
  }
};

TEST_F(LargeSubnetStockBufferLan, LossesThatRemainAreSaidOnStandardError) {
  const std::set<std::string> addresses = Answering(kReceivers);
  const std::unique_ptr<ChildProcess> devices = StartDevices();
  // 2,304 bytes asked, 4,608 granted: room for a few replies.
  ChildProcess scan(StockScan({"--format", "json"}, "2304"));
  ASSERT_EQ(scan.Wait(20s), 0) << scan.Stderr();
  const std::set<std::string> found = Listed(scan.Stdout());
  if (found.size() == addresses.size()) {
    // The listener kept up with every burst (the senders were slowed by a busy machine): no
    // loss remained to be told of in this run.
    GTEST_SKIP() << "no reply was lost in this run";
  }
  const std::string err = scan.Stderr();
  const auto end = err.find(" replies were lost; the list may be incomplete\n");
  ASSERT_NE(end, std::string::npos) << err;
  const auto start = err.rfind('\n', end);
  const std::string count = err.substr(start == std::string::npos ? 0 : start + 1,
                                       end - (start == std::string::npos ? 0 : start + 1));
  ASSERT_FALSE(count.empty()) << err;
  EXPECT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << err;
  EXPECT_GT(std::stoull(count), 0u) << err;
  // Nothing else: the log is off.
  EXPECT_EQ(err.find("[i]"), std::string::npos) << err;
}

}  // namespace
}  // namespace lanspotter::test
