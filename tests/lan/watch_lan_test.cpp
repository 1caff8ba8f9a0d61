// `lanspotter-scan --watch` on a LAN of network namespaces: a watching host and a device host
// with receivers that come, change, fall silent, move to another address or share one MAC.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/log_line.h"
#include "support/process.h"
#include "support/terminal_safe.h"
#include "support/test_lan.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

class WatchLan : public LanFixture {
 protected:
  void SetUp() override {
    LanFixture::SetUp();
    if (IsSkipped()) {
      return;
    }
    lan_.AddDeviceHost("dev", "eth0", "10.77.1", {3, 4, 5, 6, 7, 8});
    lan_.RouteOut();
  }

  std::unique_ptr<ChildProcess> StartDevices(const std::string& duration,
                                             const std::vector<std::string>& replies) {
    return lan_.StartDevices("dev", duration, replies);
  }

  std::vector<std::string> Watch(const std::string& format) const {
    return lan_.Scanner(
        {"--watch", "--format", format, "--log", "--interfaces", "/nonexistent/interfaces"});
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }
};

// The whole cycle as JSON Lines: five devices come, one changes its version, one falls silent
// and goes at the first detection after 21 silent seconds (about 30 s in), one moves to another
// address, and one gets a twin with its MAC at another address; SIGTERM ends it.
TEST_F(WatchLan, ReportsArrivalsChangesMovesAndExpiryAsJsonLines) {
  auto staying = StartDevices(
      "120", {"10.77.1.2", "RX-300,rx-roof,x,1.0,AA:BB:CC:00:00:01", "10.77.1.3",
              "MicroRX,rx-b,x,2.0", "10.77.1.7", "RX-300,rx-pair,x,1.0,AA:BB:CC:00:00:07"});
  // Answer the first PING only: the second comes ten seconds after it.
  auto leaving = StartDevices("8", {"10.77.1.4", "RX-300,rx-gone,x,1.0", "10.77.1.5",
                                    "RX-300,rx-mast,x,1.0,AA:BB:CC:00:00:05"});
  ChildProcess watch(Watch("json"));
  ASSERT_TRUE(watch.WaitForOutput(R"("IPAddress":"10.77.1.4")", 10s)) << watch.Stderr();
  ASSERT_TRUE(watch.WaitForOutput(R"("IPAddress":"10.77.1.5")", 5s)) << watch.Stderr();
  ASSERT_TRUE(watch.WaitForOutput(R"("IPAddress":"10.77.1.3")", 5s)) << watch.Stderr();
  // From the second PING on: rx-mast at its new address, and a second device with rx-pair's MAC.
  auto arriving = StartDevices("120", {"10.77.1.6", "RX-300,rx-mast,x,1.0,AA:BB:CC:00:00:05",
                                       "10.77.1.8", "RX-300,rx-twin,x,1.0,AA:BB:CC:00:00:07"});

  ASSERT_NO_FATAL_FAILURE(
      lan_.Send("dev", "10.77.1.2", "10.77.1.1:15192", "RX-300,rx-roof,x,1.1,AA:BB:CC:00:00:01"));
  ASSERT_TRUE(watch.WaitForOutput(R"("event":"changed")", 5s)) << watch.Stdout();
  // The move is told once the old address is silent past the grace (about 22 s in).
  ASSERT_TRUE(watch.WaitForOutput(R"("event":"moved")", 30s)) << watch.Stdout() << watch.Stderr();
  ASSERT_TRUE(watch.WaitForOutput(R"("event":"removed")", 20s)) << watch.Stdout() << watch.Stderr();
  // The twin is a device of its own once the grace is up while both answer.
  ASSERT_TRUE(watch.WaitForOutput(R"("IPAddress":"10.77.1.8")", 10s)) << watch.Stdout();

  watch.Signal(SIGTERM);
  // Within a second; the fault never ended.
  EXPECT_EQ(watch.Wait(10s), 0) << watch.Stderr();

  const std::vector<std::string> lines = Lines(watch.Stdout());
  std::vector<nlohmann::json> events;
  for (const std::string& line : lines) {
    events.push_back(nlohmann::json::parse(line));  // one object per line
  }
  ASSERT_GE(events.size(), 9u) << watch.Stdout();
  std::vector<std::string> added;
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(events[i]["event"], "added") << lines[i];
    added.push_back(events[i]["IPAddress"]);
  }
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (std::vector<std::string>{"10.77.1.2", "10.77.1.3", "10.77.1.4", "10.77.1.5",
                                             "10.77.1.7"}));
  const nlohmann::json& changed = events[5];
  EXPECT_EQ(changed["event"], "changed") << lines[5];
  EXPECT_EQ(changed["IPAddress"], "10.77.1.2");
  EXPECT_EQ(changed["SoftwareVersion"], "1.1");
  EXPECT_EQ(changed["DeviceType"], "RX-300");
  EXPECT_EQ(changed["MACAddress"], "AA:BB:CC:00:00:01");
  for (const char* field : {"LastSeen", "DeviceType", "IPAddress", "Hostname", "SoftwareVersion",
                            "MACAddress", "Uptime", "Temperature"}) {
    EXPECT_TRUE(changed.contains(field)) << field;
  }
  // After it: the old version back with the next PING (another change of the same device), the
  // silent device removed, the move in one line, the twin added; nothing else.
  std::size_t removedCount = 0;
  std::size_t movedCount = 0;
  std::size_t twinCount = 0;
  for (std::size_t i = 6; i < events.size(); ++i) {
    const nlohmann::json& e = events[i];
    if (e["event"] == "removed") {
      ++removedCount;
      EXPECT_EQ(e["IPAddress"], "10.77.1.4") << lines[i];
      EXPECT_EQ(e["Hostname"], "rx-gone") << lines[i];
    } else if (e["event"] == "moved") {
      ++movedCount;
      EXPECT_EQ(e["IPAddress"], "10.77.1.6") << lines[i];
      EXPECT_EQ(e["from"], "10.77.1.5") << lines[i];
      EXPECT_EQ(e["Hostname"], "rx-mast") << lines[i];
      EXPECT_EQ(e["MACAddress"], "AA:BB:CC:00:00:05") << lines[i];
    } else if (e["event"] == "added") {
      ++twinCount;
      EXPECT_EQ(e["IPAddress"], "10.77.1.8") << lines[i];
      EXPECT_EQ(e["Hostname"], "rx-twin") << lines[i];
    } else {
      EXPECT_EQ(e["event"], "changed") << lines[i];
      EXPECT_EQ(e["IPAddress"], "10.77.1.2") << lines[i];
    }
  }
  EXPECT_EQ(removedCount, 1u) << watch.Stdout();
  EXPECT_EQ(movedCount, 1u) << watch.Stdout();
  EXPECT_EQ(twinCount, 1u) << watch.Stdout();
  // Detections went on every ten seconds: at least the first and three more.
  EXPECT_GE(CountLogLines(watch.Stderr(), 'i', "ping"), 4u) << watch.Stderr();
}

// Table and CSV rows begin with their mark; a hostile device cannot act on the terminal; both
// stop signals end the watch with exit status 0.
TEST_F(WatchLan, PrintsMarkedRowsAndEndsOnEitherSignal) {
  auto devices = StartDevices("60", {"10.77.1.2", "RX-300,rx-roof,x,1.0", "10.77.1.3",
                                     "\\x1b]0;owned\\x07,rx\\x00b,x,2.0"});
  struct Case {
    const char* format;
    int signal;
    std::string header;
    std::string roof;  // the start of rx-roof's row
  };
  const Case cases[] = {
      {"csv", SIGINT, "Event,Last Seen,Device Type,IP-Address,", "+,"},
      {"table", SIGTERM, "   Device Type    IP-Address", "+  RX-300         10.77.1.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    ChildProcess watch(Watch(c.format));
    ASSERT_TRUE(watch.WaitForOutput("rx\\x00b", 10s)) << watch.Stdout() << watch.Stderr();
    ASSERT_TRUE(watch.WaitForOutput("rx-roof", 5s)) << watch.Stdout();
    watch.Signal(c.signal);
    EXPECT_EQ(watch.Wait(10s), 0) << watch.Stderr();
    const std::string out = watch.Stdout();
    EXPECT_EQ(FirstTerminalControl(out), std::string::npos) << out;
    EXPECT_EQ(FirstTerminalControl(watch.Stderr()), std::string::npos) << watch.Stderr();
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(lines[0].rfind(c.header, 0), 0u) << lines[0];
    for (std::size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(lines[i].rfind("+", 0), 0u) << lines[i];
      if (lines[i].find("rx-roof") != std::string::npos) {
        EXPECT_EQ(lines[i].rfind(c.roof, 0), 0u) << lines[i];
      } else {
        EXPECT_NE(lines[i].find("\\x1b]0;owned\\x07"), std::string::npos) << lines[i];
      }
    }
  }
}

// Ten thousand targets in the interfaces file that nobody holds: their datagrams wait for
// address resolution and fill the send buffer. The round goes on without waiting, says how
// many PINGs it could not send, and SIGTERM ends the watch as before.
TEST_F(WatchLan, TargetsThatNobodyHoldsNeitherStallTheRoundNorTheStop) {
  const std::string path = "/tmp/lanspotter-watch-targets-" + std::to_string(getpid());
  {
    std::ofstream file(path);
    for (int i = 0; i < 10000; ++i) {
      file << "t" << i << "=10.80." << i / 250 << "." << 1 + i % 250 << "\n";
    }
  }
  auto devices = StartDevices("60", {"10.77.1.2", "RX-300,rx-roof,x,1.0"});
  ChildProcess watch(lan_.Scanner({"--watch", "--log", "--interfaces", path}));
  const bool counted = watch.WaitForOutput(" PINGs not sent: the send buffer was full", 20s);
  std::remove(path.c_str());
  ASSERT_TRUE(counted) << watch.Stderr().substr(0, 2000);
  ASSERT_TRUE(watch.WaitForOutput("rx-roof", 10s)) << watch.Stdout();
  watch.Signal(SIGTERM);
  EXPECT_EQ(watch.Wait(10s), 0);
  const std::string log = watch.Stderr();
  EXPECT_EQ(log.find("[e] ping:"), std::string::npos) << log.substr(log.find("[e] ping:"), 300);
}

}  // namespace
}  // namespace lanspotter::test
