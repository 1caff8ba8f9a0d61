// The agent and Home Assistant's side of it through a real mosquitto broker: the broker, the
// agent and the reader run on one host of a LAN of network namespaces, the devices on another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/mqtt_agent.h"
#include "support/devices.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/process.h"
#include "support/thread_netns.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kScan = LANSPOTTER_SCAN_BIN;
const std::string kDevsim = LANSPOTTER_DEVSIM_BIN;
constexpr char kPort[] = "18830";
constexpr char kTlsPort[] = "18831";

// Polls `condition` until it holds or `limit` has passed: waits on a state, not a time.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(200ms);
  }
  return condition();
}

class MqttBroker : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    lab_.AddHost("scan");
    lab_.AddHost("dev");
    lab_.Link("scan", "eth0", "10.77.1.1/24", "dev", "eth0", "10.77.1.2/24");
    lab_.Exec("scan", "ip route add default dev eth0");
    lab_.Exec("dev",
              "ip addr add 10.77.1.3/24 dev eth0 && ip addr add 10.77.1.4/24 dev eth0 && "
              "ip addr add 10.77.1.5/24 dev eth0");
    agentId_ = agent::LocalAgentId();
  }

  // A broker without persistence on the scanning host; `extra` adds to its configuration.
  std::unique_ptr<ChildProcess> StartBroker(const std::string& extra = "allow_anonymous true\n") {
    const auto conf = dir_ / ("broker" + std::to_string(++brokers_) + ".conf");
    WriteAll(conf, std::string("user root\npersistence false\nlistener ") + kPort + " 127.0.0.1\n" +
                       extra);
    auto broker = std::make_unique<ChildProcess>(lab_.On("scan", {"mosquitto", "-c", conf}));
    EXPECT_TRUE(broker->WaitForOutput("running", 10s)) << broker->Stderr();
    return broker;
  }

  std::unique_ptr<ChildProcess> StartDevices(const std::string& duration,
                                             const std::vector<std::string>& replies) {
    std::vector<std::string> argv{kDevsim, "answer", "--duration", duration};
    argv.insert(argv.end(), replies.begin(), replies.end());
    auto process = std::make_unique<ChildProcess>(lab_.On("dev", argv));
    EXPECT_TRUE(process->WaitForOutput("ready", 5s)) << process->Stderr();
    return process;
  }

  // The agent; `before` goes in front of it (env VAR=...).
  std::unique_ptr<ChildProcess> StartAgent(const std::vector<std::string>& mqtt,
                                           const std::vector<std::string>& before = {}) {
    std::vector<std::string> argv = before;
    argv.insert(argv.end(), {kScan, "--watch", "--log", "--interfaces", "/nonexistent/x"});
    argv.insert(argv.end(), mqtt.begin(), mqtt.end());
    return std::make_unique<ChildProcess>(lab_.On("scan", argv));
  }

  // A reader of `filter`; with `retainedOnly`, of what the broker keeps.
  std::unique_ptr<ChildProcess> Subscribe(const std::string& filter, bool retainedOnly) {
    std::vector<std::string> argv{"mosquitto_sub", "-h", "127.0.0.1", "-p",
                                  kPort,           "-v", "-t",        filter};
    if (retainedOnly) {
      argv.push_back("--retained-only");
    }
    return std::make_unique<ChildProcess>(lab_.On("scan", argv));
  }

  std::string Topic(const std::string& device, const std::string& leaf) const {
    return "lanspotter/" + agentId_ + "/" + device + "/" + leaf;
  }

  // The latest payload of each topic the reader printed ("topic payload" a line).
  static std::map<std::string, std::string> Messages(const ChildProcess& reader) {
    std::map<std::string, std::string> messages;
    std::istringstream in(reader.Stdout());
    for (std::string line; std::getline(in, line);) {
      const auto blank = line.find(' ');
      messages[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    return messages;
  }

  static std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

  NetnsLab lab_;
  TempDir dir_{"mqtt"};
  std::string agentId_;
  int brokers_ = 0;
};

// Three devices, one with hostile texts, one that falls silent: their entities are retained for
// Home Assistant in the per-entity form, the silent one goes offline, and a clean end says the
// agent is offline. A sender that comes later with the MAC address of the first does not take
// over its entities.
TEST_F(MqttBroker, PublishesDiscoveryAndTakesASilentDeviceOffline) {
  auto broker = StartBroker();
  auto all = Subscribe("#", false);
  auto staying =
      StartDevices("120", {"10.77.1.2", "RX-300,rx-roof,x,2.1,AA:BB:CC:00:00:01,3d 04:05,41.5",
                           "10.77.1.3", R"(RX "q" \\b\xff,h\\x\xc3,x,1.0,M"\\\xfe)"});
  // Answers the first two PING rounds only.
  auto leaving = StartDevices("15", {"10.77.1.4", "MicroRX,rx-gone,x,1.0"});
  auto agent = StartAgent(
      {"--mqtt", std::string("mqtt://127.0.0.1:") + kPort, "--ha-discovery", "components"});
  ASSERT_TRUE(all->WaitForOutput(Topic("10_77_1_4", "availability") + " online", 15s))
      << agent->Stderr();
  auto spoofer =
      StartDevices("120", {"10.77.1.5", "RX-300,fake,x,9.9,aa-bb-cc-00-00-01,1d 00:00,99"});
  ASSERT_TRUE(all->WaitForOutput(Topic("10_77_1_4", "availability") + " offline", 55s))
      << agent->Stderr();

  // What Home Assistant finds when it subscribes now.
  auto retained = Subscribe("homeassistant/#", true);
  const std::string roofId = "lanspotter_AA_BB_CC_00_00_01";
  // Its MAC text is no MAC address: it is known by its IP address.
  const std::string hostileId = "lanspotter_10_77_1_3";
  ASSERT_TRUE(retained->WaitForOutput(roofId + "_temperature/config", 10s)) << retained->Stdout();
  ASSERT_TRUE(retained->WaitForOutput(hostileId + "_connectivity/config", 10s));
  ASSERT_TRUE(retained->WaitForOutput("lanspotter_10_77_1_4_connectivity/config", 10s));
  const auto configs = Messages(*retained);
  const json roof =
      json::parse(configs.at("homeassistant/binary_sensor/" + roofId + "_connectivity/config"));
  EXPECT_EQ(roof["device_class"], "connectivity");
  EXPECT_EQ(roof["device"]["configuration_url"], "http://10.77.1.2/");
  EXPECT_EQ(roof["device"]["connections"], json::parse(R"([["mac","aa:bb:cc:00:00:01"]])"));
  EXPECT_EQ(roof["device"]["model"], "RX-300");
  EXPECT_EQ(roof["device"]["sw_version"], "2.1");
  EXPECT_EQ(roof["device"]["name"], "rx-roof");
  const json uptime = json::parse(configs.at("homeassistant/sensor/" + roofId + "_uptime/config"));
  EXPECT_EQ(uptime["device_class"], "duration");
  EXPECT_EQ(uptime["unit_of_measurement"], "s");
  const json hostile =
      json::parse(configs.at("homeassistant/binary_sensor/" + hostileId + "_connectivity/config"));
  EXPECT_EQ(hostile["device"]["model"], "RX \"q\" \\b\xef\xbf\xbd");
  EXPECT_EQ(hostile["device"]["name"], "h\\x\xef\xbf\xbd");
  EXPECT_FALSE(hostile["device"].contains("connections"));

  const auto states = Messages(*all);
  EXPECT_EQ(json::parse(states.at(Topic("AA_BB_CC_00_00_01", "state"))),
            json::parse(R"({"connectivity":"ON","uptime":273900,"temperature":41.5})"));
  EXPECT_EQ(json::parse(states.at(Topic("10_77_1_4", "state")))["connectivity"], "OFF");
  EXPECT_EQ(states.at(Topic("AA_BB_CC_00_00_01", "availability")), "online");
  // The spoofer: under its own address, the real device's entities untouched, said once.
  EXPECT_EQ(json::parse(states.at(Topic("10_77_1_5", "state")))["temperature"], 99);
  EXPECT_EQ(Count(all->Stdout(), "\"temperature\":99"), 1u) << all->Stdout();
  EXPECT_EQ(Count(agent->Stderr(),
                  "two devices claim the MAC address AA:BB:CC:00:00:01: "
                  "10.77.1.2 keeps it, 10.77.1.5 is published under its IP "
                  "address"),
            1u)
      << agent->Stderr();
  EXPECT_EQ(states.at("lanspotter/" + agentId_ + "/status"), "online");

  agent->Signal(SIGTERM);
  EXPECT_EQ(agent->Wait(10s), 0) << agent->Stderr();
  EXPECT_TRUE(all->WaitForOutput("lanspotter/" + agentId_ + "/status offline", 5s));
}

// Started before its broker, the agent keeps discovering and connects once the broker is up; a
// broker restarted without persistence gets every message again; a killed agent leaves its
// last will.
TEST_F(MqttBroker, ReconnectsAndPublishesEverythingAgain) {
  auto devices = StartDevices("120", {"10.77.1.2", "RX-300,rx-roof,x,2.1,AA:BB:CC:00:00:01"});
  auto agent = StartAgent({"--format", "json", "--mqtt", std::string("mqtt://127.0.0.1:") + kPort});
  ASSERT_TRUE(agent->WaitForOutput("cannot reach the broker 127.0.0.1:18830", 10s))
      << agent->Stderr();
  ASSERT_TRUE(agent->WaitForOutput(R"("IPAddress":"10.77.1.2")", 15s)) << agent->Stderr();
  const std::string config = "homeassistant/device/lanspotter_AA_BB_CC_00_00_01/config";
  for (int start = 1; start <= 2; ++start) {
    auto broker = StartBroker();
    ASSERT_TRUE(agent->WaitForOutput("connected to the broker", 70s)) << agent->Stderr();
    // A fresh broker without persistence holds only what the agent sent since it connected.
    auto reader = Subscribe("homeassistant/#", false);
    ASSERT_TRUE(reader->WaitForOutput(config, 10s)) << "start " << start << agent->Stderr();
    if (start == 1) {
      broker->Signal(SIGTERM);
      ASSERT_EQ(broker->Wait(10s), 0);
      ASSERT_TRUE(agent->WaitForOutput("lost the broker 127.0.0.1:18830", 10s)) << agent->Stderr();
      // The next round waits for the second "connected".
      EXPECT_EQ(Count(agent->Stderr(), "connected to the broker"), 1u);
    } else {
      EXPECT_EQ(Count(agent->Stderr(), "connected to the broker"), 2u);
      auto status = Subscribe("lanspotter/+/status", false);
      ASSERT_TRUE(status->WaitForOutput("status online", 5s));
      agent->Signal(SIGKILL);
      agent->Wait(5s);
      EXPECT_TRUE(status->WaitForOutput("status offline", 90s)) << status->Stdout();
    }
  }
  // Each change of the connection once, however many attempts failed in between.
  EXPECT_EQ(Count(agent->Stderr(), "cannot reach the broker"), 1u) << agent->Stderr();
  EXPECT_EQ(Count(agent->Stderr(), "lost the broker"), 1u) << agent->Stderr();
}

// A broker that wants a login, also over TLS with a certificate of a throwaway authority: a
// refused login or certificate at start ends the agent with one line and exit status 1.
TEST_F(MqttBroker, RefusedLoginOrCertificateEndsTheStart) {
  const std::string dir = dir_.Path().string();
  RunOrThrow("mosquitto_passwd -c -b " + dir + "/passwd lanspotter secret");
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1";
  RunOrThrow("cd " + dir + " && openssl req -x509" + ec +
             " -keyout ca.key -out ca.pem -subj /CN=test-ca 2>/dev/null"
             " && openssl req -x509" +
             ec +
             " -keyout other.key -out other.pem -subj /CN=other-ca 2>/dev/null"
             " && openssl req" +
             ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1 2>/dev/null" +
             " && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext"
             " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
             " -days 1 -extfile san.ext -out server.pem 2>/dev/null");
  auto broker = StartBroker("allow_anonymous false\npassword_file " + dir + "/passwd\nlistener " +
                            kTlsPort + " 127.0.0.1\ncafile " + dir + "/ca.pem\ncertfile " + dir +
                            "/server.pem\nkeyfile " + dir + "/server.key\n");
  const std::string plain = std::string("mqtt://lanspotter@127.0.0.1:") + kPort;
  const std::string tls = std::string("mqtts://lanspotter@127.0.0.1:") + kTlsPort;
  struct Case {
    std::string name, url, password, caFile;
    std::string refusal;  // empty: the agent connects
  };
  const std::vector<Case> cases = {
      {"login", plain, "secret", "", ""},
      {"wrong password", plain, "wrong", "", "refused the login"},
      {"no login", std::string("mqtt://127.0.0.1:") + kPort, "", "", "refused the login"},
      {"private authority", tls, "secret", dir + "/ca.pem", ""},
      {"another authority", tls, "secret", dir + "/other.pem", "failed the TLS check"},
      {"the system's authorities", tls, "secret", "", "failed the TLS check"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> mqtt{"--mqtt", c.url};
    if (!c.caFile.empty()) {
      mqtt.insert(mqtt.end(), {"--mqtt-cafile", c.caFile});
    }
    auto agent = StartAgent(mqtt, {"env", "LANSPOTTER_MQTT_PASSWORD=" + c.password});
    if (c.refusal.empty()) {
      EXPECT_TRUE(agent->WaitForOutput("connected to the broker", 10s))
          << c.name << agent->Stderr();
      agent->Signal(SIGTERM);
      EXPECT_EQ(agent->Wait(10s), 0) << c.name;
      continue;
    }
    EXPECT_EQ(agent->Wait(15s), 1) << c.name << agent->Stderr();
    EXPECT_EQ(Count(agent->Stderr(), c.refusal), 1u) << c.name << agent->Stderr();
    EXPECT_EQ(Count(agent->Stderr(), "lanspotter-scan: the MQTT broker"), 1u)
        << c.name << agent->Stderr();
    // It never got as far as discovering.
    EXPECT_EQ(agent->Stderr().find("ping:"), std::string::npos) << c.name;
    EXPECT_EQ(agent->Stderr().find("secret"), std::string::npos) << c.name;
  }
}

// The resident memory of process `pid` in KiB, from /proc.
long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// 2,000 spoofed devices whose long texts keep changing while the broker is frozen (SIGSTOP): the
// agent keeps one waiting state per device instead of queueing every change, so its memory
// stays flat (each second of changes is a few MB of messages), and once the broker runs again it
// gets the devices' states.
TEST_F(MqttBroker, AFrozenBrokerCostsNoMemoryBeyondOneStatePerDevice) {
  lab_.Exec("scan", "ip addr add 10.78.0.1/16 dev eth0");
  lab_.Exec("dev", "ip route add local 10.78.0.0/16 dev lo");
  constexpr int kDevices = 2000;
  const std::string text(200, 'x');
  std::string lines;
  for (int version = 0; version < 2; ++version) {
    for (int i = 0; i < kDevices; ++i) {
      lines += "10.78." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250) +
               " RX-300," + text + ",x," + text + std::to_string(version) + ",," +
               std::to_string(version) + "d,4" + std::to_string(version) + "\n";
    }
  }
  WriteAll(dir_ / "spoofs", lines);
  auto broker = StartBroker();
  auto agent = StartAgent({"--mqtt", std::string("mqtt://127.0.0.1:") + kPort});
  ASSERT_TRUE(agent->WaitForOutput("connected to the broker", 10s)) << agent->Stderr();
  auto flood = std::make_unique<ChildProcess>(
      lab_.On("dev", {kDevsim, "flood", "--to", "10.77.1.1:15192", "--rate", "3000", "--duration",
                      "60", "--file", (dir_ / "spoofs").string()}));
  auto reader = Subscribe("lanspotter/+/+/state", false);
  ASSERT_TRUE(reader->WaitForOutput("10_78_8_250/state", 15s)) << agent->Stderr();
  broker->Signal(SIGSTOP);
  // The socket buffers fill first.
  std::this_thread::sleep_for(3s);
  const long before = ResidentKib(agent->Pid());
  std::this_thread::sleep_for(6s);
  const long after = ResidentKib(agent->Pid());
  broker->Signal(SIGCONT);
  std::printf("agent's resident memory while the broker was stopped: %ld KiB, 6 s later %ld KiB\n",
              before, after);
  ASSERT_GT(before, 0);
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer holds freed memory in its quarantine (up to 256 MB): there the resident
  // size says nothing of what the agent keeps.
  EXPECT_LT(after - before, 16 * 1024) << before << " KiB, then " << after << " KiB";
#endif
  const std::size_t seen = reader->Stdout().size();
  EXPECT_TRUE(WaitFor([&] { return reader->Stdout().size() > seen; }, 20s));
  EXPECT_EQ(agent->Stderr().find("lost the broker"), std::string::npos) << agent->Stderr();
}

// A broker that accepts the connection and never answers, and a TLS port spoken to in plain
// MQTT: the agent says within 5 s that the broker does not answer, and keeps trying.
TEST_F(MqttBroker, ABrokerThatDoesNotAnswerIsSaidSoWithinFiveSecondsAndTriedAgain) {
  auto silent = std::make_unique<ChildProcess>(lab_.On(
      "scan", {"python3", "-c",
               "import socket,time\n"
               "s=socket.socket()\n"
               "s.setsockopt(socket.SOL_SOCKET,socket.SO_REUSEADDR,1)\n"
               "s.bind(('127.0.0.1',18832))\ns.listen()\nprint('ready',flush=True)\n"
               "held=[]\n"
               "while True:\n"
               "  c,_=s.accept(); held.append(c); print('accepted',len(held),flush=True)\n"}));
  ASSERT_TRUE(silent->WaitForOutput("ready", 10s)) << silent->Stderr();
  const auto start = std::chrono::steady_clock::now();
  auto agent = StartAgent({"--mqtt", "mqtt://127.0.0.1:18832"});
  ASSERT_TRUE(agent->WaitForOutput(
      "the broker 127.0.0.1:18832 does not answer (no answer within 5 seconds); trying again", 10s))
      << agent->Stderr();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 7s);
  EXPECT_TRUE(silent->WaitForOutput("accepted 2", 10s)) << silent->Stdout();
  EXPECT_EQ(Count(agent->Stderr(), "does not answer"), 1u) << agent->Stderr();
  // Still discovering meanwhile.
  EXPECT_NE(agent->Stderr().find("ping:"), std::string::npos);
}

// The availability follows the fleet's events, not the registry's silent mark: with a grace
// (--down-after) a device that missed a round stays online until the tracker says it is silent,
// and is online again when it is back.
TEST_F(MqttBroker, AvailabilityWaitsForTheSilentEventAfterTheGrace) {
  auto broker = StartBroker();
  auto availability = Subscribe(Topic("10_0_0_1", "availability"), false);
  // The client's sockets and threads belong to the broker's namespace.
  ThreadInNamespace inside(lab_.Namespace("scan"));
  ASSERT_TRUE(inside.Entered());
  std::string error;
  auto mqtt = agent::StartMqttAgent(
      *agent::ParseMqttAddress(std::string("mqtt://127.0.0.1:") + kPort).address, "",
      agent::DiscoveryForm::Device, error);
  ASSERT_TRUE(mqtt) << error;
  DeviceRegistry registry;
  agent::FleetView fleet(registry, 60);
  DeviceRecord device = Device("10.0.0.1", "RX-300", "rx-roof", "1.0");
  registry.MergeReceiver(device);
  const std::int64_t now = agent::UnixSeconds();
  const auto publish = [&](const DeviceChangeBatch& batch, const std::vector<FleetEvent>& events) {
    mqtt->Publish(batch, fleet, now, events);
  };
  ASSERT_TRUE(WaitFor(
      [&] {
        publish(fleet.Update(now), {});
        return availability->Stdout().find("availability online") != std::string::npos;
      },
      10s))
      << availability->Stdout();
  // The registry marks it silent at its expiry, 21 s after its answer: still online.
  device.Silent = true;
  publish(DeviceChangeBatch{false,
                            {},
                            {FeedChange{DeviceChangeKind::Changed, FieldSet::Silent(),
                                        RemovalCause::None, device}}},
          {});
  FleetEvent event;
  event.kind = FleetEventKind::Silent;
  event.ip = "10.0.0.1";
  event.silentFor = 61;
  publish({}, {event});
  ASSERT_TRUE(availability->WaitForOutput("availability offline", 5s)) << availability->Stdout();
  event.kind = FleetEventKind::Back;
  publish({}, {event});
  EXPECT_TRUE(
      WaitFor([&] { return Count(availability->Stdout(), "availability online") == 2; }, 5s))
      << availability->Stdout();
  // Online, offline on the event, online again: the silent mark alone published nothing.
  EXPECT_EQ(Count(availability->Stdout(), "availability"), 3u) << availability->Stdout();
}

}  // namespace
}  // namespace lanspotter::test
