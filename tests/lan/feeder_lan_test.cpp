// The scanner with feeder discovery on, against simulated feeder boxes on a LAN of network
// namespaces: a good box, a box whose index page stalls, a box without HTTP, and receivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/expected_devices.h"
#include "support/log_line.h"
#include "support/process.h"
#include "support/test_lan.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

const std::string kDevsim = DeviceSimulator();
const std::string kFeedersim = FeederSimulator();

const std::string kStatus = "00:11:22:33:44:55\\r\\n4.0.1\\r\\nok\\r\\n";
const std::string kIndex =
    "<p>F/W VERSION: 1.0.5</p>\\r\\nUPTIME: 3 days 04:05\\r\\nTEMPERATURE: 48.3 C\\r\\n";

class FeederLan : public LanFixture {
 protected:
  void SetUp() override {
    LanFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    const std::vector<std::string> hosts{"feeder", "stall", "devs", "nohttp"};
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      lan_.AddDeviceHost(hosts[i], "eth" + std::to_string(i), "10.77." + std::to_string(i + 1),
                         hosts[i] == "devs" ? std::vector<int>{4} : std::vector<int>{});
    }
    lan_.RouteOut();
  }

  std::unique_ptr<ChildProcess> Start(const std::string& host, std::vector<std::string> argv) {
    argv.insert(argv.end(), {"--duration", "30"});
    return lan_.StartReady(host, argv, 5s);
  }

  // A scan with feeder discovery that uses no interfaces file.
  static std::vector<std::string> FeederScan(std::vector<std::string> args) {
    args.insert(args.begin(), {"--fr24"});
    args.insert(args.end(),
                {"--format", "json", "--log", "--interfaces", "/nonexistent/interfaces"});
    return args;
  }

  void Send(const std::string& from, const std::string& text) {
    lan_.Send("devs", from, "10.77.3.1:15192", text);
  }
};

TEST_F(FeederLan, FeedersAreProbedAndAStallingBoxHoldsNobodyUp) {
  auto feeder = Start("feeder", {kFeedersim, "--status", kStatus, "--index", kIndex});
  auto stall =
      Start("stall", {kFeedersim, "--status", kStatus, "--index", kIndex, "--stall-index"});
  auto nohttp = Start("nohttp", {kFeedersim, "--no-http"});
  auto receiver = Start("devs", {kDevsim, "answer", "10.77.3.2", "ReceiverA,rx-a,x,1.0"});

  // Listens the full four seconds: the late reply below comes on its own time.
  ChildProcess scan(lan_.Scanner(FeederScan({"--seconds", "4", "--settle", "600000"})));
  // Once the stalled probe has given up, the listener must take the next datagram.
  ASSERT_TRUE(scan.WaitForOutput("[e] DecodeF: 10.77.2.2: ", 5s)) << scan.Stderr();
  ASSERT_NO_FATAL_FAILURE(Send("10.77.3.4", "Late,lt,x,9"));
  ASSERT_EQ(scan.Wait(10s), 0) << scan.Stderr();

  const auto devices = nlohmann::json::parse(scan.Stdout());
  ExpectDevices(
      devices,
      {
          {"10.77.1.2", "Fr24-Receiver", "", "4.0.1  (1)", "00:11:22:33:44:55", "3d 04:05", "48.3"},
          {"10.77.2.2", "Fr24-Receiver", "", "4.0.1", "00:11:22:33:44:55", "", ""},
          {"10.77.3.2", "ReceiverA", "rx-a", "1.0", "", "", ""},
          {"10.77.3.4", "Late", "lt", "9", "", "", ""},
      });

  const std::string log = scan.Stderr();
  EXPECT_NE(log.find("[i] RX: 10.77.1.2: \"FR24\""), std::string::npos) << log;
  EXPECT_NE(log.find("[e] DecodeF: 10.77.2.2: Read"), std::string::npos) << log;
  // The box without HTTP refuses the connection: no index page, no record.
  EXPECT_NE(log.find("[e] DecodeF: 10.77.4.2: Connection"), std::string::npos) << log;
  EXPECT_EQ(log.find("DecodeF: 10.77.1.2"), std::string::npos) << log;
}

// A reply that comes while a stalling feeder is probed is still taken, and the scan ends only
// once that probe has ended.
TEST_F(FeederLan, AReplyQueuedBehindAProbeIsListedBeforeTheScanEnds) {
  auto stall =
      Start("stall", {kFeedersim, "--status", kStatus, "--index", kIndex, "--stall-index"});
  ChildProcess scan(lan_.Scanner(FeederScan({"--seconds", "30"})));
  ASSERT_TRUE(scan.WaitForOutput("[i] RX: 10.77.2.2: ", 5s)) << scan.Stderr();
  // The probe of the stalling box now holds the listener for about a second.
  ASSERT_NO_FATAL_FAILURE(Send("10.77.3.4", "Behind,bh,x,7"));
  ASSERT_EQ(scan.Wait(20s), 0) << scan.Stderr();
  ExpectDevices(nlohmann::json::parse(scan.Stdout()),
                {
                    {"10.77.2.2", "Fr24-Receiver", "", "4.0.1", "00:11:22:33:44:55", "", ""},
                    {"10.77.3.4", "Behind", "bh", "7", "", "", ""},
                });
}

TEST_F(FeederLan, SixtyHangingFeedersNeitherBlindTheScanNorHoldItsEnd) {
  // Sixty addresses whose status page answers and whose index page then hangs: each probe
  // would hold the listener for a second and a quarter.
  lan_.Exec("stall", "for i in $(seq 10 69); do ip addr add 10.77.2.$i/24 dev eth0; done");
  std::vector<std::string> signs{kDevsim, "answer", "--port", "15191"};
  for (int i = 10; i < 70; ++i) {
    signs.insert(signs.end(), {"10.77.2." + std::to_string(i), "FR24"});
  }
  auto stall = Start("stall", {kFeedersim, "--udp-port", "15999", "--status", kStatus, "--index",
                               kIndex, "--stall-index"});
  auto feeders = Start("stall", signs);

  ChildProcess scan(lan_.Scanner(FeederScan({"--seconds", "3", "--settle", "600000"})));
  ASSERT_TRUE(scan.WaitForOutput("[i] RX: 10.77.2.69: \"FR24\"", 5s)) << scan.Stderr();
  // The late reply comes while a probe hangs on an index page.
  ASSERT_TRUE(scan.WaitForOutput("[b] DecodeF: part 2", 5s)) << scan.Stderr();
  ASSERT_NO_FATAL_FAILURE(Send("10.77.3.4", "Late,lt,x,9"));
  // Three seconds of scan and at most about one for the probes in flight at its end.
  ASSERT_EQ(scan.Wait(6s), 0) << scan.Stderr();

  const auto devices = nlohmann::json::parse(scan.Stdout());
  const auto isLate = [](const nlohmann::json& device) {
    return device.value("IPAddress", "") == "10.77.3.4";
  };
  EXPECT_EQ(std::count_if(devices.begin(), devices.end(), isLate), 1) << scan.Stdout();

  const std::string log = scan.Stderr();
  EXPECT_NE(log.find(": probe canceled"), std::string::npos) << log;
  // The queued probes were dropped at the end, unlogged.
  EXPECT_LT(CountLogLines(log, 'e', "DecodeF", "10.77.2."), 60u) << log;
}

}  // namespace
}  // namespace lanspotter::test
