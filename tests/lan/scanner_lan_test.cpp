// The scanner against simulated receivers on a LAN of network namespaces: a scanning host with
// two subnets, a device host on each, and a third host reachable only through the user's
// interfaces file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/expected_devices.h"
#include "support/log_line.h"
#include "support/process.h"
#include "support/terminal_safe.h"
#include "support/test_lan.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

class ScannerLan : public LanFixture {
 protected:
  void SetUp() override {
    LanFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    lan_.AddDeviceHost("deva", "eth0", "10.77.1", {3, 4});
    lan_.AddDeviceHost("devb", "eth1", "10.77.2", {3});
    // The third host's subnet is routed, but the scanning host has no address in it, so no
    // rescan finds a broadcast target for it.
    lan_.Lab().AddHost("devc");
    lan_.Lab().Link("scan", "eth2", "", "devc", "eth0", "10.77.3.2/24");
    lan_.RouteOut();
    lan_.Exec("scan", "ip route add 10.77.3.0/24 dev eth2");
    lan_.Exec("devc", "ip route add default dev eth0");

    interfacesFile_ = "/tmp/lanspotter-lan-interfaces-" + std::to_string(getpid());
    std::ofstream(interfacesFile_) << "lab=10.77.3.2\n";
  }

  void TearDown() override { std::remove(interfacesFile_.c_str()); }

  std::unique_ptr<ChildProcess> StartDevices(const std::string& host,
                                             const std::vector<std::string>& replies) {
    return lan_.StartDevices(host, "30", replies);
  }

  void Send(const std::string& host, const std::string& from, const std::string& to,
            const std::string& text) {
    lan_.Send(host, from, to, text);
  }

  // A scan that listens for the full `seconds`: its settle time is longer.
  std::vector<std::string> ScanArgs(const std::string& seconds) const {
    return Scan({"--seconds", seconds, "--settle", "600000", "--format", "json", "--log"});
  }

  std::vector<std::string> Scan(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--interfaces", interfacesFile_});
    return lan_.Scanner(args);
  }

  std::string interfacesFile_;
};

TEST_F(ScannerLan, FindsEveryReceiverAndIgnoresWhatIsNotOne) {
  auto deva = StartDevices(
      "deva", {"10.77.1.2", "ReceiverA,rx-a,ignored,1.0,AA:BB:CC:00:00:01", "10.77.1.3",
               "ReceiverA,rx-b,x,1.1,AA:BB:CC:00:00:02,5d 03:00,41.5", "10.77.1.4", "HELLO"});
  auto devb = StartDevices("devb", {"10.77.2.2", "ReceiverB,rx-c,x,2.0\\r\\n"});
  auto devc = StartDevices("devc", {"10.77.3.2", "ReceiverC,rx-d,x,3.0"});

  ChildProcess scan(ScanArgs("3"));
  ASSERT_TRUE(scan.WaitForOutput("[i] ping:", 5s)) << scan.Stderr();
  // Not replies: three characters from another machine, and a valid reply from loopback.
  Send("devb", "10.77.2.3", "10.77.2.1:15192", "abc");
  Send("scan", "127.0.0.1", "127.0.0.1:15192", "Evil,loop,x,6.6");
  ASSERT_EQ(scan.Wait(10s), 0) << scan.Stderr();

  const auto devices = nlohmann::json::parse(scan.Stdout());
  ExpectDevices(devices, {
                             {"10.77.1.2", "ReceiverA", "rx-a", "1.0", "AA:BB:CC:00:00:01", "", ""},
                             {"10.77.1.3", "ReceiverA", "rx-b", "1.1", "AA:BB:CC:00:00:02",
                              "5d 03:00", "41.5"},
                             {"10.77.2.2", "ReceiverB", "rx-c", "2.0", "", "", ""},
                             {"10.77.3.2", "ReceiverC", "rx-d", "3.0", "", "", ""},
                         });

  const std::string log = scan.Stderr();
  EXPECT_NE(log.find("[i] RX: 10.77.1.4: \"HELLO\""), std::string::npos) << log;
  EXPECT_NE(log.find("[i] RX: 10.77.2.3: \"abc\""), std::string::npos) << log;
  EXPECT_NE(log.find("[b] ReadInterfacesFile: lab -> 10.77.3.2"), std::string::npos) << log;
  // The scanner's own broadcasts come back from its own addresses and are not logged.
  EXPECT_EQ(log.find("RX: 10.77.1.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find("RX: 10.77.2.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find("RX: 127.0.0.1"), std::string::npos) << log;
  // The file's target is merged before the first PINGs go out.
  const std::vector<ParsedLogLine> lines = ParseLogLines(log);
  const auto firstPing = std::find_if(lines.begin(), lines.end(), [](const ParsedLogLine& line) {
    return line.level == 'i' && line.tag == "ping";
  });
  ASSERT_NE(firstPing, lines.end()) << log;
  for (const char* target :
       {"255.255.255.255r ", "10.77.1.255r ", "10.77.2.255r ", "10.77.3.2r "}) {
    EXPECT_NE(firstPing->text.find(target), std::string::npos) << firstPing->text;
  }
}

TEST_F(ScannerLan, SecondInstanceOnTheSamePortFailsCleanly) {
  ChildProcess first(ScanArgs("2"));
  ASSERT_TRUE(first.WaitForOutput("[i] ping:", 5s)) << first.Stderr();
  ChildProcess second(ScanArgs("1"));
  EXPECT_EQ(second.Wait(5s), 1);
  EXPECT_NE(second.Stderr().find("[e] mN_init: "), std::string::npos) << second.Stderr();
  EXPECT_NE(second.Stderr().find("cannot open UDP port 15192"), std::string::npos);
  EXPECT_NE(second.Stderr().find("Address already in use"), std::string::npos);
  EXPECT_EQ(second.Stdout(), "");
  EXPECT_EQ(first.Wait(10s), 0) << first.Stderr();
}

// The simulator's --holdoff, which the scale bench relies on: a round's PINGs to
// 255.255.255.255 and to the subnet get one burst of replies instead of one burst each.
TEST_F(ScannerLan, SimulatorHoldoffAnswersOnceARound) {
  struct Case {
    const char* holdoff;
    std::size_t replies;
  };
  for (const Case& c : {Case{"0", 2}, Case{"1000", 1}}) {
    SCOPED_TRACE(std::string("--holdoff ") + c.holdoff);
    const auto devices = lan_.StartDevices(
        "deva", "10", {"--holdoff", c.holdoff, "10.77.1.3", "ReceiverA,rx-b,x,1.1"});
    ChildProcess scan(ScanArgs("1"));
    ASSERT_EQ(scan.Wait(10s), 0) << scan.Stderr();
    EXPECT_EQ(CountLogLines(scan.Stderr(), 'i', "RX", "10.77.1.3: "), c.replies) << scan.Stderr();
  }
}

// Replies full of escape sequences, NUL and C1 controls: what the scanner prints shows them
// written out, in the table, in CSV and in the log lines.
TEST_F(ScannerLan, NothingADeviceSendsActsOnTheTerminal) {
  auto deva = StartDevices("deva", {"10.77.1.2",
                                    "Evil\\x1b]0;owned\\x07,rx\\x00a,x,1.\\x9b"
                                    "2J",
                                    "10.77.1.3",
                                    "\\x1b[31mRX-300,rx-b\\x7f,x,2.0,\\xc2\\x9d"
                                    "8;;x"});
  for (const char* format : {"table", "csv"}) {
    SCOPED_TRACE(format);
    ChildProcess scan(Scan({"--seconds", "10", "--format", format, "--log"}));
    ASSERT_TRUE(scan.WaitForOutput("[i] ping:", 5s)) << scan.Stderr();
    // Garbage that is no reply: logged only.
    Send("devb", "10.77.2.3", "10.77.2.1:15192", "\\x1b[2J\\x00\\x1bc");
    ASSERT_EQ(scan.Wait(15s), 0) << scan.Stderr();
    const std::string out = scan.Stdout();
    const std::string log = scan.Stderr();
    EXPECT_EQ(FirstTerminalControl(out), std::string::npos) << out;
    EXPECT_EQ(FirstTerminalControl(log), std::string::npos) << log;
    EXPECT_NE(out.find("Evil\\x1b]0;owned\\x07"), std::string::npos) << out;
    EXPECT_NE(out.find("rx\\x00a"), std::string::npos) << out;
    EXPECT_NE(out.find("1.\\u009b2J"), std::string::npos) << out;
    EXPECT_NE(out.find("\\x1b[31mRX-300"), std::string::npos) << out;
    EXPECT_NE(out.find("\\u009d8;;x"), std::string::npos) << out;
    EXPECT_NE(log.find("[i] RX: 10.77.1.2: \"Evil\\x1b]0;owned\\x07,rx\\x00a,x,1.\\u009b2J\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[i] RX: 10.77.2.3: \"\\x1b[2J\\x00\\x1bc\""), std::string::npos) << log;
  }
}

// With the default settle time the scan ends soon after the replies stop, long before its upper
// bound, whether devices answer or not.
TEST_F(ScannerLan, EndsOnceTheLanIsQuiet) {
  for (const bool devices : {false, true}) {
    SCOPED_TRACE(devices ? "devices answer" : "nobody answers");
    std::unique_ptr<ChildProcess> deva;
    if (devices) {
      deva = StartDevices(
          "deva", {"10.77.1.2", "ReceiverA,rx-a,x,1.0", "10.77.1.3", "ReceiverA,rx-b,x,1.1"});
    }
    const auto start = std::chrono::steady_clock::now();
    ChildProcess scan(Scan({"--seconds", "30", "--format", "json"}));
    // The fault took the whole 30 seconds.
    ASSERT_EQ(scan.Wait(15s), 0) << scan.Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    const auto listed = nlohmann::json::parse(scan.Stdout());
    if (devices) {
      ExpectDevices(listed, {{"10.77.1.2", "ReceiverA", "rx-a", "1.0", "", "", ""},
                             {"10.77.1.3", "ReceiverA", "rx-b", "1.1", "", "", ""}});
    } else {
      EXPECT_EQ(listed.size(), 0u) << listed;
    }
  }
}

// A reply that comes a second after the PING is still listed with a longer settle time.
TEST_F(ScannerLan, ALongerSettleTimeWaitsForLateReplies) {
  // A second of quiet is measured by another scan on a host of its own that nobody answers:
  // started after this scan's PINGs, with a settle time of a second, it has ended only once a
  // second has passed since them.
  lan_.Lab().AddHost("quiet");
  lan_.Exec("quiet", "ip route add default dev lo");
  ChildProcess scan(Scan({"--seconds", "30", "--settle", "4000", "--format", "json", "--log"}));
  ASSERT_TRUE(scan.WaitForOutput("[i] ping:", 5s)) << scan.Stderr();
  ChildProcess second(
      lan_.On("quiet", {ScannerProgram(), "--seconds", "30", "--settle", "1000", "--format", "json",
                        "--interfaces", "/nonexistent/interfaces"}));
  ASSERT_EQ(second.Wait(15s), 0) << second.Stderr();
  ASSERT_EQ(nlohmann::json::parse(second.Stdout()).size(), 0u) << second.Stdout();
  Send("deva", "10.77.1.2", "10.77.1.1:15192", "Late,rx-late,x,3.0");
  ASSERT_EQ(scan.Wait(20s), 0) << scan.Stderr();
  ExpectDevices(nlohmann::json::parse(scan.Stdout()),
                {{"10.77.1.2", "Late", "rx-late", "3.0", "", "", ""}});
}

// A LAN that never goes quiet ends the scan at its upper bound, with what came until then.
TEST_F(ScannerLan, SecondsStayTheUpperBoundOnAChattyLan) {
  ChildProcess chatter(lan_.On(
      "deva",
      {"sh", "-c",
       "while :; do " + DeviceSimulator() +
           " send --from 10.77.1.3 --to 10.77.1.1:15192 Chatty,ch,x,1.0; sleep 0.1; done"}));
  const auto start = std::chrono::steady_clock::now();
  ChildProcess scan(Scan({"--seconds", "3", "--settle", "2500", "--format", "json"}));
  ASSERT_EQ(scan.Wait(20s), 0) << scan.Stderr();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 15s);
  ExpectDevices(nlohmann::json::parse(scan.Stdout()),
                {{"10.77.1.3", "Chatty", "ch", "1.0", "", "", ""}});
}

}  // namespace
}  // namespace lanspotter::test
