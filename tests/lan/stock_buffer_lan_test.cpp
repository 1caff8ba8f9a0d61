// The scanner as an ordinary user on a stock Debian machine sees it: a receive buffer capped at
// net.core.rmem_max = 212992 (so 425,984 bytes granted), emulated for the scanner alone by an
// LD_PRELOAD shim, against thousands of receivers that answer a round's PINGs in one burst.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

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

class StockBufferLan : public LanFixture {
 protected:
  void SetUp() override {
    LanFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    files_ = "/tmp/lanspotter-stock-buffer-" + std::to_string(getpid());
    // As the scale bench builds it: both hosts on a bridge.
    NetnsLab& lab = lan_.Lab();
    lab.AddHost("switch");
    lab.AddHost("scan");
    lab.AddHost("dev");
    lab.Link("scan", "eth0", "10.78.0.1/20", "switch", "p-scan", "");
    lab.Link("dev", "eth0", "", "switch", "p-dev", "");
    lan_.Exec("switch",
              "ip link add br0 type bridge && ip link set br0 up && "
              "ip link set p-scan master br0 && ip link set p-dev master br0");
    lan_.RouteOut();
    std::ofstream batch(files_ + ".batch");
    for (int i = 0; i < kDevices; ++i) {
      batch << "addr add " << DeviceAddress(i) << "/20 dev eth0\n";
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

  void TearDown() override {
    std::remove((files_ + ".batch").c_str());
    std::remove((files_ + ".replies").c_str());
  }

  std::string files_;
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
    // A round's PINGs to 255.255.255.255 and to the subnet get one burst of replies; a repeat
    // after lost replies comes later and is answered.
    ChildProcess devices(lan_.On("dev", {DeviceSimulator(), "answer", "--duration", "120",
                                         "--holdoff", "5", "--file", files_ + ".replies"}));
    ASSERT_TRUE(devices.WaitForOutput("ready", 10s)) << devices.Stderr();
    for (int run = 0; run < c.runs; ++run) {
      SCOPED_TRACE(std::to_string(c.devices) + " devices, run " + std::to_string(run));
      // Beyond the devices' hold-off: each scan gets its own burst.
      std::this_thread::sleep_for(100ms);
      // verify_asan_link_order: the shim comes before the sanitizer's run-time in sanitizer builds.
      ChildProcess scan(
          lan_.On("scan", {"env", "LD_PRELOAD=" + kShim, "ASAN_OPTIONS=verify_asan_link_order=0",
                           ScannerProgram(), "--format", "json", "--log"}));
      ASSERT_EQ(scan.Wait(20s), 0) << scan.Stderr();
      const std::string log = scan.Stderr();
      // The shim took: the scanner got the stock cap.
      ASSERT_NE(log.find("[i] UDPServer: receive buffer 425984 bytes granted (4194304 asked)"),
                std::string::npos)
          << log.substr(0, 2000);
      const auto listed = nlohmann::json::parse(scan.Stdout());
      std::set<std::string> found;
      for (const auto& device : listed) {
        found.insert(device["IPAddress"].get<std::string>());
      }
      std::string losses;
      for (const ParsedLogLine& line : ParseLogLines(log)) {
        if (line.tag == "UDPServer" || line.tag == "ping") {
          losses += line.Untimed() + "\n";
        }
      }
      EXPECT_EQ(found, addresses) << "listed " << found.size() << " of " << c.devices << "\n"
                                  << losses;
    }
  }
}

}  // namespace
}  // namespace lanspotter::test
