// The pure parts of the agent's MQTT side: the broker's address, Home Assistant's discovery
// messages, and what a round publishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "agent/home_assistant.h"
#include "agent/mqtt_address.h"
#include "agent/mqtt_agent.h"
#include "agent/retained_sync.h"
#include "cli/scan_options.h"
#include "diag/build_settings.h"
#include "diag/event_log.h"
#include "diag/program_version.h"
#include "support/devices.h"

namespace lanspotter::agent {
namespace {

using nlohmann::json;

TEST(MqttAddress, TakesSchemeUserHostAndPortAndRefusesEverythingElse) {
  struct Case {
    std::string url;
    bool tls = false;
    std::string user, host;
    int port = 0;
    std::string error;  // a part of the refusal; empty when the address is taken
  };
  const std::vector<Case> cases = {
      {"mqtt://broker.lan", false, "", "broker.lan", 1883, ""},
      {"mqtts://broker.lan", true, "", "broker.lan", 8883, ""},
      {"MQTTS://lanspotter@10.0.0.5:8884/", true, "lanspotter", "10.0.0.5", 8884, ""},
      {"mqtt://a.b_c-d:1", false, "", "a.b_c-d", 1, ""},
      {"mqtt://[fd00::1]:1884", false, "", "fd00::1", 1884, ""},
      {"mqtt://[fd00::1]", false, "", "fd00::1", 1883, ""},
      {"mqtt://user:secret@broker", false, "", "", 0, "LANSPOTTER_MQTT_PASSWORD"},
      {"mqtt://user:@broker", false, "", "", 0, "LANSPOTTER_MQTT_PASSWORD"},
      {"http://broker", false, "", "", 0, "mqtt:// or mqtts://"},
      {"broker:1883", false, "", "", 0, "mqtt:// or mqtts://"},
      {"mqtt://", false, "", "", 0, "host"},
      {"mqtt://@broker", false, "", "", 0, "user name"},
      {"mqtt://us er@broker", false, "", "", 0, "user name"},
      {"mqtt://bro/ker", false, "", "", 0, "host"},
      {"mqtt://broker/topic", false, "", "", 0, "host"},
      {"mqtt://bro ker", false, "", "", 0, "host"},
      {"mqtt://broker:", false, "", "", 0, "port is empty"},
      {"mqtt://broker:0", false, "", "", 0, "1 to 65535"},
      {"mqtt://broker:65536", false, "", "", 0, "1 to 65535"},
      {"mqtt://broker:+1", false, "", "", 0, "1 to 65535"},
      {"mqtt://broker:1x", false, "", "", 0, "1 to 65535"},
      {"mqtt://[fd00::1", false, "", "", 0, "']'"},
      {"mqtt://[broker]", false, "", "", 0, "IPv6"},
      {"mqtt://[fd00::1]x", false, "", "", 0, "not a port"},
      {"mqtt://" + std::string(254, 'a'), false, "", "", 0, "at most 253"},
  };
  for (const Case& c : cases) {
    const MqttAddressParse parsed = ParseMqttAddress(c.url);
    if (!c.error.empty()) {
      EXPECT_FALSE(parsed.address) << c.url;
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << c.url << ": " << parsed.error;
      // The refusal never repeats the text, which may hold the password.
      EXPECT_EQ(parsed.error.find("secret"), std::string::npos) << parsed.error;
      continue;
    }
    ASSERT_TRUE(parsed.address) << c.url << ": " << parsed.error;
    EXPECT_EQ(parsed.address->tls, c.tls) << c.url;
    EXPECT_EQ(parsed.address->user, c.user) << c.url;
    EXPECT_EQ(parsed.address->host, c.host) << c.url;
    EXPECT_EQ(parsed.address->port, c.port) << c.url;
  }
  EXPECT_EQ(ParseMqttAddress("mqtt://[fd00::1]:1884").address->HostAndPort(), "[fd00::1]:1884");
  EXPECT_EQ(ParseMqttAddress("mqtts://b").address->HostAndPort(), "b:8883");
}

TEST(MqttAddress, OptionsGoWithWatchAndTheCaFileWithMqtts) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--watch", "--mqtt", "mqtt://broker"}, ""},
      {{"--watch", "--mqtt=mqtts://u@broker", "--mqtt-cafile", "/etc/ca.pem"}, ""},
      {{"--mqtt", "mqtt://broker"}, "--mqtt needs --watch"},
      {{"--watch", "--mqtt"}, "needs a value"},
      {{"--watch", "--mqtt", "mqtt://u:p@broker"}, "LANSPOTTER_MQTT_PASSWORD"},
      {{"--watch", "--mqtt", "mqtt://broker", "--mqtt-cafile", "/ca"}, "mqtts://"},
      {{"--watch", "--mqtt-cafile", "/ca"}, "mqtts://"},
      {{"--watch", "--mqtt", "mqtts://b", "--mqtt-cafile="}, "needs a file name"},
      {{"--watch", "--mqtt", "mqtt://b", "--ha-discovery", "components"}, ""},
      {{"--watch", "--mqtt", "mqtt://b", "--ha-discovery=device"}, ""},
      {{"--watch", "--ha-discovery", "device"}, "--ha-discovery needs --mqtt"},
      {{"--watch", "--mqtt", "mqtt://b", "--ha-discovery", "Device"}, "device or components"},
      {{"--watch", "--mqtt", "mqtt://b", "--ha-discovery"}, "needs a value"},
  };
  for (const Case& c : cases) {
    const auto parsed = cli::ParseScanOptions(c.args);
    const std::string where = ::testing::PrintToString(c.args);
    if (c.error.empty()) {
      EXPECT_EQ(parsed.error, "") << where;
      EXPECT_TRUE(parsed.options.mqtt) << where;
    } else {
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << where << ": " << parsed.error;
    }
  }
  const auto tls =
      cli::ParseScanOptions({"--watch", "--mqtt", "mqtts://u@b:1", "--mqtt-cafile", "/ca.pem"});
  ASSERT_TRUE(tls.options.mqtt);
  EXPECT_EQ(tls.options.mqtt->user, "u");
  EXPECT_EQ(tls.options.mqttCaFile, "/ca.pem");
  EXPECT_EQ(tls.options.haDiscovery, DiscoveryForm::Device);
  EXPECT_EQ(cli::ParseScanOptions({"--watch", "--mqtt", "mqtt://b", "--ha-discovery", "components"})
                .options.haDiscovery,
            DiscoveryForm::Components);
  for (const char* option :
       {"--mqtt URL", "--mqtt-cafile FILE", "LANSPOTTER_MQTT_PASSWORD", "--ha-discovery F"}) {
    EXPECT_NE(cli::UsageText().find(option), std::string::npos) << option;
  }
}

TEST(WellFormedMac, TakesSixHexPairsWithOneKindOfSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"AA:BB:CC:00:00:01", "AA:BB:CC:00:00:01"},
      {"aa-bb-cc-0a-0b-0c", "AA:BB:CC:0A:0B:0C"},
      {"aA:Bb:cC:00:00:01", "AA:BB:CC:00:00:01"},
      {"", ""},
      {"AA:BB", ""},
      {"10_88_0_9", ""},
      {"10.88.0.9", ""},
      {"AA:BB-CC:00:00:01", ""},
      {"AA:BB:CC:00:00:0G", ""},
      {"AA:BB:CC:00:00:01 ", ""},
      {" AA:BB:CC:00:00:01", ""},
      {"AABB.CC00.0001", ""},
      {"AA:BB:CC:00:00:001", ""},
  };
  for (const auto& [text, mac] : cases) {
    EXPECT_EQ(WellFormedMac(text), mac) << text;
  }
}

// A device identified by its MAC address and one by its IP address never share a key, whatever
// text a sender gives as its MAC.
TEST(MqttTopics, AMacTextNeverTakesTheKeyOfADeviceKeyedByItsAddress) {
  const DeviceRecord real = test::Device("10.88.0.9", "RX", "h", "1", "");
  for (const char* mac : {"10_88_0_9", "10.88.0.9", "10-88-0-9", "10:88:0:9", "10_88_0_9_"}) {
    const DeviceRecord spoofed = test::Device("10.88.0.3", "RX", "h", "1", mac);
    EXPECT_NE(DeviceKey(spoofed), DeviceKey(real)) << mac;
    EXPECT_EQ(DeviceKey(spoofed), "10_88_0_3") << mac;
  }
}

TEST(MqttTopics, LevelsHoldOnlyLettersDigitsUnderscoreAndHyphen) {
  EXPECT_EQ(TopicSafe("AA:BB:cc-00_9"), "AA_BB_cc-00_9");
  EXPECT_EQ(TopicSafe("a/b+#c d\n\xff"), "a_b__c_d__");
  EXPECT_EQ(DeviceKey(test::Device("10.0.0.5", "RX", "h", "1", "AA:BB:CC:00:00:01")),
            "AA_BB_CC_00_00_01");
  EXPECT_EQ(DeviceKey(test::Device("10.0.0.5", "RX", "h", "1", "")), "10_0_0_5");
  EXPECT_EQ(AgentStatusTopic("site/north"), "lanspotter/site_north/status");
}

// The messages of one device, by topic.
RetainedMessages MessagesOf(const DeviceRecord& device, bool up) {
  RetainedMessages messages;
  AddDeviceMessages(device, up, "agent1", messages);
  return messages;
}

json Config(const RetainedMessages& messages, const std::string& topic) {
  const auto it = messages.find(topic);
  if (it == messages.end()) {
    ADD_FAILURE() << "no " << topic;
    return json::object();
  }
  return json::parse(it->second);
}

TEST(HomeAssistant, EachDeviceHasItsEntitiesStateAndAvailability) {
  const DeviceRecord roof =
      test::Device("10.0.0.5", "RX-300", "rx-roof", "2.1", "AA:BB:CC:00:00:01", "3d 04:05", "41.5");
  const RetainedMessages messages = MessagesOf(roof, true);
  const std::string id = "lanspotter_AA_BB_CC_00_00_01";
  EXPECT_EQ(messages.size(), 5u);

  const json connectivity =
      Config(messages, "homeassistant/binary_sensor/" + id + "_connectivity/config");
  EXPECT_EQ(connectivity["device_class"], "connectivity");
  EXPECT_EQ(connectivity["unique_id"], id + "_connectivity");
  EXPECT_EQ(connectivity["state_topic"], "lanspotter/agent1/AA_BB_CC_00_00_01/state");
  EXPECT_EQ(connectivity["value_template"], "{{ value_json.connectivity }}");
  // A silent device shows as disconnected, not as unknown: only the agent makes it unavailable.
  EXPECT_EQ(connectivity["availability"], json::parse(R"([{"topic":"lanspotter/agent1/status"}])"));
  const json device = connectivity["device"];
  EXPECT_EQ(device["identifiers"], json::array({id}));
  EXPECT_EQ(device["connections"], json::parse(R"([["mac","aa:bb:cc:00:00:01"]])"));
  EXPECT_EQ(device["name"], "rx-roof");
  EXPECT_EQ(device["model"], "RX-300");
  EXPECT_EQ(device["sw_version"], "2.1");
  EXPECT_EQ(device["configuration_url"], "http://10.0.0.5/");

  const json uptime = Config(messages, "homeassistant/sensor/" + id + "_uptime/config");
  EXPECT_EQ(uptime["device_class"], "duration");
  EXPECT_EQ(uptime["unit_of_measurement"], "s");
  EXPECT_EQ(uptime["value_template"], "{{ value_json.uptime }}");
  EXPECT_EQ(uptime["availability_mode"], "all");
  EXPECT_EQ(uptime["availability"][1]["topic"], "lanspotter/agent1/AA_BB_CC_00_00_01/availability");
  EXPECT_EQ(uptime["device"], device);
  const json temperature = Config(messages, "homeassistant/sensor/" + id + "_temperature/config");
  EXPECT_EQ(temperature["device_class"], "temperature");
  EXPECT_EQ(temperature["unit_of_measurement"], "\u00b0C");

  EXPECT_EQ(json::parse(messages.at("lanspotter/agent1/AA_BB_CC_00_00_01/state")),
            json::parse(R"({"connectivity":"ON","uptime":273900,"temperature":41.5})"));
  EXPECT_EQ(messages.at("lanspotter/agent1/AA_BB_CC_00_00_01/availability"), "online");

  const RetainedMessages silent = MessagesOf(roof, false);
  EXPECT_EQ(json::parse(silent.at("lanspotter/agent1/AA_BB_CC_00_00_01/state"))["connectivity"],
            "OFF");
  EXPECT_EQ(silent.at("lanspotter/agent1/AA_BB_CC_00_00_01/availability"), "offline");
}

TEST(HomeAssistant, ReadingsThatAreNoNumbersHaveNoEntity) {
  struct Case {
    std::string uptime, temperature;
    std::optional<long> uptimeSeconds;
    std::optional<double> celsius;
  };
  const std::vector<Case> cases = {
      {"04:05:06", "40", 14706, 40.0},
      {"273900", "-3.5", 273900, -3.5},
      {"1d", "hot", 86400, std::nullopt},
      {"", "", std::nullopt, std::nullopt},
      {"soon", "41 C", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const DeviceRecord device =
        test::Device("10.0.0.7", "RX", "rx", "1", "", c.uptime, c.temperature);
    const RetainedMessages messages = MessagesOf(device, true);
    const json state = json::parse(messages.at("lanspotter/agent1/10_0_0_7/state"));
    const std::string where = c.uptime + " / " + c.temperature;
    EXPECT_EQ(messages.contains("homeassistant/sensor/lanspotter_10_0_0_7_uptime/config"),
              c.uptimeSeconds.has_value())
        << where;
    EXPECT_EQ(messages.contains("homeassistant/sensor/lanspotter_10_0_0_7_temperature/config"),
              c.celsius.has_value())
        << where;
    EXPECT_EQ(state.contains("uptime"), c.uptimeSeconds.has_value()) << where;
    EXPECT_EQ(state.contains("temperature"), c.celsius.has_value()) << where;
    if (c.uptimeSeconds) {
      EXPECT_EQ(state["uptime"], *c.uptimeSeconds) << where;
    }
    if (c.celsius) {
      EXPECT_EQ(state["temperature"], *c.celsius) << where;
    }
    // No MAC: no connection, and the device is named by its address when it has no name either.
    const json config =
        Config(messages, "homeassistant/binary_sensor/lanspotter_10_0_0_7_connectivity/config");
    EXPECT_FALSE(config["device"].contains("connections")) << where;
  }
  const RetainedMessages nameless = MessagesOf(test::Device("10.0.0.8", "RX", ""), true);
  EXPECT_EQ(
      Config(
          nameless,
          "homeassistant/binary_sensor/lanspotter_10_0_0_8_connectivity/config")["device"]["name"],
      "10.0.0.8");
}

TEST(HomeAssistant, HostileTextsGiveValidJsonWithEveryByteAccountedFor) {
  struct Case {
    std::string text;      // as the device sent it
    std::string expected;  // as Home Assistant reads it
  };
  const std::vector<Case> cases = {
      {R"(rx "roof")", R"(rx "roof")"},
      {R"(C:\rx\)", R"(C:\rx\)"},
      {"two\nlines\r\t", "two\nlines\r\t"},
      {"bad \xff\xfe end", "bad \xef\xbf\xbd\xef\xbf\xbd end"},
      {"cut \xc3", "cut \xef\xbf\xbd"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"{{ 7*7 }}", "{{ 7*7 }}"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const Case& c : cases) {
    const DeviceRecord device =
        test::Device("10.0.0.9", c.text, c.text, c.text, "MAC" + c.text, c.text, c.text);
    RetainedMessages bothForms = MessagesOf(device, true);
    AddDeviceMessages(device, true, "agent1", bothForms, true, DiscoveryForm::Device);
    EXPECT_TRUE(bothForms.contains("homeassistant/device/lanspotter_10_0_0_9/config"));
    for (const auto& [topic, payload] : bothForms) {
      if (payload == "online") {
        continue;
      }
      json parsed;
      ASSERT_NO_THROW(parsed = json::parse(payload)) << payload;
      if (topic.find("/config") == std::string::npos) {
        continue;
      }
      EXPECT_EQ(parsed["device"]["name"], c.expected) << topic;
      EXPECT_EQ(parsed["device"]["model"], c.expected) << topic;
      EXPECT_EQ(parsed["device"]["sw_version"], c.expected) << topic;
      // No MAC address: no connection that Home Assistant could join another device by.
      EXPECT_FALSE(parsed["device"].contains("connections")) << topic;
      // The topic itself carries none of it.
      EXPECT_EQ(topic.find_first_not_of(
                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-/"),
                std::string::npos)
          << topic;
    }
  }
}

// The device form carries what the entity form does: the device and origin once, and each
// entity as a component with its platform and every field of its own config.
TEST(HomeAssistant, TheDeviceFormHoldsEveryEntityConfigAsAComponent) {
  for (const DeviceRecord& record :
       {test::Device("10.0.0.5", "RX-300", "rx-roof", "2.1", "AA:BB:CC:00:00:01", "3d", "41.5"),
        test::Device("10.0.0.6", "RX", "", "1", "", "", "hot")}) {
    const RetainedMessages entities = MessagesOf(record, true);
    RetainedMessages devices;
    AddDeviceMessages(record, true, "agent1", devices, true, DiscoveryForm::Device);
    const std::string id = "lanspotter_" + DeviceKey(record);
    ASSERT_EQ(devices.count("homeassistant/device/" + id + "/config"), 1u) << id;
    const json config = json::parse(devices.at("homeassistant/device/" + id + "/config"));
    EXPECT_EQ(config["origin"]["name"], "LanSpotter");
    EXPECT_EQ(config["origin"]["sw_version"], ProgramVersionInfo().ProgramVersion);
    EXPECT_EQ(config["origin"]["support_url"], "https://" + std::string(kWebHost) + "/lanspotter/");
    std::size_t compared = 0;
    for (const auto& [topic, payload] : entities) {
      if (topic.rfind("homeassistant/", 0) != 0) {
        // State and availability are the same in both forms.
        EXPECT_EQ(devices.at(topic), payload) << topic;
        continue;
      }
      json entity = json::parse(payload);
      EXPECT_EQ(config["device"], entity["device"]) << topic;
      entity.erase("device");
      entity["p"] = topic.substr(14, topic.find('/', 14) - 14);
      const std::string unique = entity["unique_id"];
      ASSERT_TRUE(config["cmps"].contains(unique)) << unique;
      EXPECT_EQ(config["cmps"][unique], entity) << unique;
      ++compared;
    }
    EXPECT_EQ(config["cmps"].size(), compared) << id;
    EXPECT_EQ(devices.size(), 3u) << id;
    EXPECT_EQ(config.size(), 3u) << config.dump();
  }
}

TEST(RetainedSync, PublishesChangesOnlyEmptiesWhatWentAndAllAfterForget) {
  RetainedSync sync;
  using Changes = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(sync.Changes({{"a", "1"}, {"b", "2"}}), (Changes{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(sync.Changes({{"a", "1"}, {"b", "2"}}), Changes{});
  EXPECT_EQ(sync.Changes({{"a", "1"}, {"b", "3"}}), (Changes{{"b", "3"}}));
  EXPECT_EQ(sync.Changes({{"b", "3"}, {"c", "4"}}), (Changes{{"a", ""}, {"c", "4"}}));
  EXPECT_EQ(sync.Changes({{"b", "3"}, {"c", "4"}}), Changes{});
  sync.Forget();
  EXPECT_EQ(sync.Changes({{"b", "3"}, {"c", "4"}}), (Changes{{"b", "3"}, {"c", "4"}}));
}

// What the agent sends of one device as the feed tells its changes: all at first, then only
// what changed (a silent mark: its state and availability), then every topic emptied when the
// registry forgets it, which removes it from Home Assistant.
TEST(MqttAgent, ADeviceGoesOfflineWhenSilentAndLeavesHomeAssistantWhenForgotten) {
  MqttAgent agent(nullptr, "agent1", DiscoveryForm::Components);
  FleetDevice device{test::Device("10.0.0.1", "RX", "a", "1", ""), 1000, true};
  // Its three configs, state and availability, and the device form's config handed back and
  // emptied.
  EXPECT_EQ(agent.DeviceChanges("10.0.0.1", &device).size(), 5u + 2u);
  EXPECT_TRUE(agent.DeviceChanges("10.0.0.1", &device).empty());
  device.record.Silent = true;
  device.up = false;
  using Changes = std::vector<std::pair<std::string, std::string>>;
  const Changes silent = agent.DeviceChanges("10.0.0.1", &device);
  ASSERT_EQ(silent.size(), 2u);
  EXPECT_EQ(silent[0].first, "lanspotter/agent1/10_0_0_1/availability");
  EXPECT_EQ(silent[0].second, "offline");
  EXPECT_EQ(json::parse(silent[1].second)["connectivity"], "OFF");
  std::size_t emptied = 0;
  for (const auto& [topic, payload] : agent.DeviceChanges("10.0.0.1", nullptr)) {
    EXPECT_EQ(payload, "") << topic;
    EXPECT_NE(topic.find("10_0_0_1"), std::string::npos) << topic;
    ++emptied;
  }
  // Its three configs, its state and its availability.
  EXPECT_EQ(emptied, 5u);
  // Gone: nothing is left to empty.
  EXPECT_TRUE(agent.DeviceChanges("10.0.0.1", nullptr).empty());
}

// A second address that claims a device's MAC address (in any spelling) does not take over its
// entities: it is published under its own address, with no connection, and the log says so
// once; the first keeps its identity.
TEST(MqttAgent, TheFirstAddressToClaimAMacKeepsItAndASecondIsPublishedByItsAddress) {
  EventLog().Reset();
  MqttAgent agent(nullptr, "agent1", DiscoveryForm::Components);
  const FleetDevice real{
      test::Device("10.88.0.2", "RX-300", "rx-roof", "2.1", "AA:BB:CC:00:00:01", "1d", "41.5"),
      1000, true};
  const FleetDevice fake{
      test::Device("10.88.0.3", "RX-300", "fake", "9.9", "aa-bb-cc-00-00-01", "1d", "99"), 1000,
      true};
  const auto topics = [](const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::string> out;
    for (const auto& [topic, payload] : changes) {
      out.push_back(topic);
      // Configs, not the other form's topics handed over.
      if (topic.find("/config") != std::string::npos && payload != kMigrateDiscovery &&
          !payload.empty()) {
        EXPECT_EQ(json::parse(payload)["device"].contains("connections"),
                  topic.find("AA_BB_CC_00_00_01") != std::string::npos)
            << topic;
      }
    }
    return out;
  };
  for (const std::string& topic : topics(agent.DeviceChanges("10.88.0.2", &real))) {
    EXPECT_NE(topic.find("AA_BB_CC_00_00_01"), std::string::npos) << topic;
  }
  for (int answer = 0; answer < 2; ++answer) {
    FleetDevice again = fake;
    again.record.Uptime = answer == 0 ? "1d" : "2d";
    for (const std::string& topic : topics(agent.DeviceChanges("10.88.0.3", &again))) {
      EXPECT_NE(topic.find("10_88_0_3"), std::string::npos) << topic;
    }
  }
  // The real device's messages are as they were.
  EXPECT_TRUE(agent.DeviceChanges("10.88.0.2", &real).empty());
  std::vector<std::string> warnings;
  for (const std::string& line : EventLog().Lines()) {
    if (line.find("claim") != std::string::npos) {
      warnings.push_back(line.substr(line.find('[')));
    }
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "[w] MQTT: two devices claim the MAC address AA:BB:CC:00:00:01: "
                          "10.88.0.2 keeps it, 10.88.0.3 is published under its IP address"}));
}

// In the device form a device's first messages hand over the per-entity topics of earlier
// versions: Home Assistant is told to migrate them, gets the device config, and the old topics
// are emptied, once. A component that goes is sent as its platform alone once (Home Assistant
// removes it), then left out; a forgotten device's topics are emptied.
TEST(MqttAgent, TheDeviceFormTakesOverTheEntityTopicsOnceAndRemovesWhatWent) {
  MqttAgent agent(nullptr, "agent1");
  const std::string config = "homeassistant/device/lanspotter_10_0_0_1/config";
  const std::vector<std::string> old = {
      "homeassistant/binary_sensor/lanspotter_10_0_0_1_connectivity/config",
      "homeassistant/sensor/lanspotter_10_0_0_1_uptime/config",
      "homeassistant/sensor/lanspotter_10_0_0_1_temperature/config"};
  FleetDevice device{test::Device("10.0.0.1", "RX", "a", "1", "", "1d", "40"), 1000, true};
  using Changes = std::vector<std::pair<std::string, std::string>>;
  const auto topicsOf = [](const Changes& changes) {
    std::vector<std::string> topics;
    for (const auto& [topic, payload] : changes) {
      topics.push_back(topic);
    }
    return topics;
  };
  const Changes first = agent.DeviceChanges("10.0.0.1", &device);
  ASSERT_EQ(first.size(), 9u);
  for (std::size_t i = 0; i < old.size(); ++i) {
    EXPECT_EQ(first[i], (std::pair{old[i], std::string(kMigrateDiscovery)}));
    EXPECT_EQ(first[6 + i], (std::pair{old[i], std::string()}));
  }
  EXPECT_EQ(first[3].first, config);
  EXPECT_EQ(json::parse(first[3].second)["cmps"].size(), 3u);
  EXPECT_TRUE(agent.DeviceChanges("10.0.0.1", &device).empty());

  // The temperature is no number any more.
  device.record = test::Device("10.0.0.1", "RX", "a", "1", "", "1d", "hot");
  const Changes gone = agent.DeviceChanges("10.0.0.1", &device);
  EXPECT_EQ(topicsOf(gone), (std::vector<std::string>{config, "lanspotter/agent1/10_0_0_1/state"}));
  const json removal = json::parse(gone.at(0).second)["cmps"];
  EXPECT_EQ(removal["lanspotter_10_0_0_1_temperature"], json::parse(R"({"p":"sensor"})"));
  EXPECT_EQ(removal["lanspotter_10_0_0_1_uptime"]["p"], "sensor");
  // The next change leaves it out.
  device.record = test::Device("10.0.0.1", "RX", "a", "1", "", "2d", "hot");
  const Changes next = agent.DeviceChanges("10.0.0.1", &device);
  ASSERT_EQ(topicsOf(next), (std::vector<std::string>{config, "lanspotter/agent1/10_0_0_1/state"}));
  EXPECT_FALSE(json::parse(next[0].second)["cmps"].contains("lanspotter_10_0_0_1_temperature"));
  EXPECT_TRUE(agent.DeviceChanges("10.0.0.1", &device).empty());

  // Sending a MAC address gives it a new key: the topics of the old key are emptied, and the
  // new key's entity topics handed over.
  device.record = test::Device("10.0.0.1", "RX", "a", "1", "AA:BB:CC:00:00:02", "2d", "hot");
  const Changes keyed = agent.DeviceChanges("10.0.0.1", &device);
  ASSERT_FALSE(keyed.empty());
  EXPECT_EQ(keyed.front(),
            (std::pair{std::string("homeassistant/binary_sensor/"
                                   "lanspotter_AA_BB_CC_00_00_02_connectivity/config"),
                       std::string(kMigrateDiscovery)}));
  EXPECT_NE(std::find(keyed.begin(), keyed.end(), std::pair{config, std::string()}), keyed.end());

  // Forgotten: its config, state and availability emptied, nothing of the old form again.
  const Changes forgotten = agent.DeviceChanges("10.0.0.1", nullptr);
  EXPECT_EQ(topicsOf(forgotten),
            (std::vector<std::string>{"homeassistant/device/lanspotter_AA_BB_CC_00_00_02/config",
                                      "lanspotter/agent1/AA_BB_CC_00_00_02/availability",
                                      "lanspotter/agent1/AA_BB_CC_00_00_02/state"}));
  for (const auto& [topic, payload] : forgotten) {
    EXPECT_EQ(payload, "") << topic;
  }
}

}  // namespace
}  // namespace lanspotter::agent
