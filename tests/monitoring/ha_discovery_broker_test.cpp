// Home Assistant's two discovery forms through a real mosquitto broker on loopback: the agent's
// MQTT side runs in this process over a registry of its own, and what the broker keeps is read
// back with mosquitto_sub, as Home Assistant would read it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/fleet_state.h"
#include "agent/mqtt_agent.h"
#include "diag/build_settings.h"
#include "diag/program_version.h"
#include "discovery/receiver.h"
#include "support/devices.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/process.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;
using agent::DiscoveryForm;
using nlohmann::json;

constexpr char kPort[] = "18835";

struct Line {
  std::string topic, payload;
};

class HomeAssistantDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IsIsolatedNetwork()) {
      GTEST_SKIP() << "runs only inside a private network namespace (scripts/test.sh)";
    }
    agentId_ = agent::LocalAgentId();
    StartBroker();
  }

  // A broker without persistence on loopback; a second call replaces the first.
  void StartBroker() {
    broker_.reset();
    const auto conf = dir_ / "broker.conf";
    WriteAll(conf, std::string("user root\npersistence false\nallow_anonymous true\nlistener ") +
                       kPort + " 127.0.0.1\n");
    broker_ = std::make_unique<ChildProcess>(std::vector<std::string>{"mosquitto", "-c", conf});
    ASSERT_TRUE(broker_->WaitForOutput("running", 10s)) << broker_->Stderr();
  }

  std::unique_ptr<agent::MqttAgent> StartAgent(DiscoveryForm form) {
    agent::MqttAddress address;
    address.host = "127.0.0.1";
    address.port = std::stoi(kPort);
    std::string error;
    auto started = agent::StartMqttAgent(address, "", form, error);
    EXPECT_TRUE(started) << error;
    return started;
  }

  // Runs the agent's step for `time`, as the watch loop does.
  void Run(agent::MqttAgent& mqtt, std::chrono::milliseconds time) {
    Pump(
        mqtt, [] { return false; }, time);
  }

  // Runs the agent's step as the watch loop does until `done` holds; false after `limit`.
  bool Pump(agent::MqttAgent& mqtt, const std::function<bool()>& done,
            std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const std::int64_t now = agent::UnixSeconds();
      mqtt.Publish(fleet_.Update(now), fleet_, now);
      if (done()) {
        return true;
      }
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      std::this_thread::sleep_for(50ms);
    }
  }

  // A reader of `filter` from now on (retained messages first).
  static std::unique_ptr<ChildProcess> Subscribe(const std::string& filter) {
    return std::make_unique<ChildProcess>(std::vector<std::string>{
        "mosquitto_sub", "-h", "127.0.0.1", "-p", kPort, "-v", "-t", filter});
  }

  // What the broker keeps under `filter`, by topic. The broker hands the retained messages to a
  // subscriber at once, before any message published after the subscription.
  static std::map<std::string, std::string> Retained(const std::string& filter) {
    ChildProcess reader({"mosquitto_sub", "-h", "127.0.0.1", "-p", kPort, "-F", "%r %t %p", "-t",
                         filter, "-t", "test/end"});
    bool ended = false;
    for (int i = 0; i < 50 && !ended; ++i) {
      Publish("test/end", "end", false);
      ended = reader.WaitForOutput("0 test/end end", 100ms);
    }
    EXPECT_TRUE(ended) << filter;
    std::map<std::string, std::string> kept;
    std::istringstream in(reader.Stdout());
    for (std::string text; std::getline(in, text);) {
      if (text.rfind("1 ", 0) == 0) {
        const auto blank = text.find(' ', 2);
        kept[text.substr(2, blank - 2)] = blank == std::string::npos ? "" : text.substr(blank + 1);
      }
    }
    return kept;
  }

  // Every message a reader printed, in order; an empty payload as "".
  static std::vector<Line> Lines(const ChildProcess& reader) {
    std::vector<Line> lines;
    std::istringstream in(reader.Stdout());
    for (std::string text; std::getline(in, text);) {
      const auto blank = text.find(' ');
      std::string payload = blank == std::string::npos ? "" : text.substr(blank + 1);
      lines.push_back({text.substr(0, blank), payload == "(null)" ? "" : payload});
    }
    return lines;
  }

  static void Publish(const std::string& topic, const std::string& payload, bool retain) {
    std::vector<std::string> argv{"mosquitto_pub", "-h", "127.0.0.1", "-p", kPort, "-t",
                                  topic,           "-m", payload};
    if (retain) {
      argv.push_back("-r");
    }
    ASSERT_EQ(ChildProcess(argv).Wait(5s), 0) << topic;
  }

  std::string Topic(const std::string& key, const std::string& leaf) const {
    return "lanspotter/" + agentId_ + "/" + key + "/" + leaf;
  }

  DeviceRegistry registry_;
  agent::FleetView fleet_{registry_};
  TempDir dir_{"ha-discovery"};
  std::unique_ptr<ChildProcess> broker_;
  std::string agentId_;
};

const std::string kRoofConfig = "homeassistant/device/lanspotter_AA_BB_CC_00_00_01/config";
const std::vector<std::string> kRoofEntities = {
    "homeassistant/binary_sensor/lanspotter_AA_BB_CC_00_00_01_connectivity/config",
    "homeassistant/sensor/lanspotter_AA_BB_CC_00_00_01_uptime/config",
    "homeassistant/sensor/lanspotter_AA_BB_CC_00_00_01_temperature/config"};

// One retained config per device, read back from the broker field by field; a device with
// hostile texts still gives JSON that says what it sent.
TEST_F(HomeAssistantDiscovery, EachDeviceHasOneRetainedConfigWithItsComponents) {
  registry_.MergeReceiver(
      Device("10.77.1.2", "RX-300", "rx-roof", "2.1", "AA:BB:CC:00:00:01", "3d 04:05", "41.5"));
  registry_.MergeReceiver(
      Device("10.77.1.3", "RX \"q\" \\b\xff", "h\\x\xc3", "1.0}", "M\"\\", "", ""));
  auto mqtt = StartAgent(DiscoveryForm::Device);
  ASSERT_TRUE(mqtt);
  auto reader = Subscribe("homeassistant/device/+/config");
  ASSERT_TRUE(Pump(*mqtt, [&] { return Lines(*reader).size() >= 2; }));
  const auto kept = Retained("homeassistant/#");
  ASSERT_EQ(kept.size(), 2u) << reader->Stdout();

  const json roof = json::parse(kept.at(kRoofConfig));
  EXPECT_EQ(roof["device"]["identifiers"], json::parse(R"(["lanspotter_AA_BB_CC_00_00_01"])"));
  EXPECT_EQ(roof["device"]["connections"], json::parse(R"([["mac","aa:bb:cc:00:00:01"]])"));
  EXPECT_EQ(roof["device"]["name"], "rx-roof");
  EXPECT_EQ(roof["device"]["model"], "RX-300");
  EXPECT_EQ(roof["device"]["sw_version"], "2.1");
  EXPECT_EQ(roof["device"]["configuration_url"], "http://10.77.1.2/");
  EXPECT_EQ(roof["origin"],
            json({{"name", "LanSpotter"},
                  {"sw_version", ProgramVersionInfo().ProgramVersion},
                  {"support_url", "https://" + std::string(kWebHost) + "/lanspotter/"}}));
  const std::string state = Topic("AA_BB_CC_00_00_01", "state");
  const json agentOnly = json::array({{{"topic", "lanspotter/" + agentId_ + "/status"}}});
  json withDevice = agentOnly;
  withDevice.push_back({{"topic", Topic("AA_BB_CC_00_00_01", "availability")}});
  struct Component {
    std::string key, platform, name, deviceClass, unit;
    json availability;
  };
  const std::vector<Component> components = {
      {"connectivity", "binary_sensor", "Connectivity", "connectivity", "", agentOnly},
      {"uptime", "sensor", "Uptime", "duration", "s", withDevice},
      {"temperature", "sensor", "Temperature", "temperature", "\u00b0C", withDevice},
  };
  ASSERT_EQ(roof["cmps"].size(), components.size()) << roof.dump();
  for (const Component& c : components) {
    const std::string id = "lanspotter_AA_BB_CC_00_00_01_" + c.key;
    const json& component = roof["cmps"][id];
    EXPECT_EQ(component["p"], c.platform) << id;
    EXPECT_EQ(component["unique_id"], id);
    EXPECT_EQ(component["name"], c.name) << id;
    EXPECT_EQ(component["state_topic"], state) << id;
    EXPECT_EQ(component["value_template"], "{{ value_json." + c.key + " }}") << id;
    EXPECT_EQ(component["device_class"], c.deviceClass) << id;
    EXPECT_EQ(component["availability"], c.availability) << id;
    EXPECT_EQ(component["availability_mode"], "all") << id;
    EXPECT_EQ(component.contains("unit_of_measurement"), !c.unit.empty()) << id;
    if (!c.unit.empty()) {
      EXPECT_EQ(component["unit_of_measurement"], c.unit) << id;
    }
    EXPECT_FALSE(component.contains("device")) << id;
  }
  EXPECT_EQ(json::parse(Retained(state).at(state)),
            json::parse(R"({"connectivity":"ON","uptime":273900,"temperature":41.5})"));

  const json hostile = json::parse(kept.at("homeassistant/device/lanspotter_10_77_1_3/config"));
  EXPECT_EQ(hostile["device"]["model"], "RX \"q\" \\b\xef\xbf\xbd");
  EXPECT_EQ(hostile["device"]["name"], "h\\x\xef\xbf\xbd");
  EXPECT_EQ(hostile["device"]["sw_version"], "1.0}");
  EXPECT_FALSE(hostile["device"].contains("connections"));
  EXPECT_EQ(hostile["cmps"].size(), 1u);
}

// An upgrade from the per-entity form: Home Assistant is told to migrate each old topic before
// the device config comes, then the old topics are emptied, and only the device config is kept.
// Going back to the per-entity form hands the device config back the same way.
TEST_F(HomeAssistantDiscovery, SwitchingFormsHandsOverTheOldTopicsAndEmptiesThem) {
  registry_.MergeReceiver(
      Device("10.77.1.2", "RX-300", "rx-roof", "2.1", "AA:BB:CC:00:00:01", "3d 04:05", "41.5"));
  // What an earlier version left, and a topic of someone else's that stays.
  Publish("homeassistant/sensor/other_device/config", R"({"name":"x"})", true);
  {
    auto earlier = StartAgent(DiscoveryForm::Components);
    ASSERT_TRUE(earlier);
    auto reader = Subscribe("homeassistant/+/+/config");
    ASSERT_TRUE(Pump(*earlier, [&] { return Lines(*reader).size() >= 4; }));
  }
  auto kept = Retained("homeassistant/#");
  for (const std::string& topic : kRoofEntities) {
    EXPECT_TRUE(kept.contains(topic)) << topic;
  }
  EXPECT_FALSE(kept.contains(kRoofConfig));

  for (const DiscoveryForm form : {DiscoveryForm::Device, DiscoveryForm::Components}) {
    const bool toDevice = form == DiscoveryForm::Device;
    const std::vector<std::string> old =
        toDevice ? kRoofEntities : std::vector<std::string>{kRoofConfig};
    auto reader = Subscribe("homeassistant/#");
    ASSERT_TRUE(reader->WaitForOutput("other_device", 5s));
    auto mqtt = StartAgent(form);
    ASSERT_TRUE(mqtt);
    // Done once the last old topic is emptied.
    const auto emptied = [&](const std::string& topic) {
      for (const Line& line : Lines(*reader)) {
        if (line.topic == topic && line.payload.empty()) {
          return true;
        }
      }
      return false;
    };
    ASSERT_TRUE(Pump(*mqtt, [&] { return emptied(old.back()); })) << reader->Stdout();
    // The order Home Assistant sees: a migration for each old topic, the new config, then
    // the old topics emptied.
    std::vector<std::string> seen;
    for (const Line& line : Lines(*reader)) {
      const bool isOld = std::find(old.begin(), old.end(), line.topic) != old.end();
      if (isOld && line.payload == R"({"migrate_discovery":true})") {
        seen.push_back("migrate");
      } else if (isOld && line.payload.empty()) {
        seen.push_back("empty");
      } else if ((toDevice && line.topic == kRoofConfig) ||
                 (!toDevice && line.topic == kRoofEntities[0] && seen.size() > 0)) {
        seen.push_back("config");
      }
    }
    const std::size_t n = old.size();
    std::vector<std::string> expected(n, "migrate");
    expected.emplace_back("config");
    expected.insert(expected.end(), n, "empty");
    EXPECT_EQ(seen, expected) << reader->Stdout();

    kept = Retained("homeassistant/#");
    EXPECT_EQ(kept.size(), toDevice ? 2u : 4u) << ::testing::PrintToString(kept);
    EXPECT_TRUE(kept.contains("homeassistant/sensor/other_device/config"));
    EXPECT_EQ(kept.contains(kRoofConfig), toDevice);
    for (const std::string& topic : kRoofEntities) {
      EXPECT_EQ(kept.contains(topic), !toDevice) << topic;
    }
  }
}

// Home Assistant's birth message brings every config again, on the first connection and after
// the broker came back; a retained "online" from before, or "offline", brings nothing.
TEST_F(HomeAssistantDiscovery, HomeAssistantComingOnlineGetsTheConfigsAgain) {
  registry_.MergeReceiver(Device("10.77.1.2", "RX-300", "rx-roof", "2.1", "AA:BB:CC:00:00:01"));
  Publish("homeassistant/status", "online", true);
  auto mqtt = StartAgent(DiscoveryForm::Device);
  ASSERT_TRUE(mqtt);
  for (int connection = 1; connection <= 2; ++connection) {
    auto reader = Subscribe(kRoofConfig);
    const auto configs = [&] { return Lines(*reader).size(); };
    // Connected and published (the second broker holds nothing yet).
    ASSERT_TRUE(Pump(
        *mqtt, [&] { return configs() >= 1; }, 15s))
        << connection;
    Run(*mqtt, 500ms);
    // The first connection found the retained "online": it brings nothing. A reconnection
    // under a slow build may publish once more on its own before the birth message comes.
    const std::size_t before = configs();
    if (connection == 1) {
      EXPECT_EQ(before, 1u);
    }
    Publish("homeassistant/status", "offline", false);
    Publish("homeassistant/status", "online", false);
    ASSERT_TRUE(Pump(*mqtt, [&] { return configs() > before; })) << connection;
    Run(*mqtt, 500ms);
    EXPECT_EQ(configs(), before + 1) << connection << ": one config per birth message";
    if (connection == 1) {
      StartBroker();
    }
  }
}

}  // namespace
}  // namespace lanspotter::test
