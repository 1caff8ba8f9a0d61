#include "agent/home_assistant.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "agent/fleet_state.h"
#include "diag/build_settings.h"
#include "diag/program_version.h"
#include "util/web_address.h"

namespace lanspotter::agent {

namespace {

using nlohmann::json;

constexpr std::string_view kDiscoveryPrefix = "homeassistant";

std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string DeviceTopic(std::string_view agentId, const DeviceRecord& device) {
  return "lanspotter/" + TopicSafe(agentId) + "/" + DeviceKey(device);
}

json DeviceBlock(const DeviceRecord& device) {
  json block = {
      {"identifiers", json::array({"lanspotter_" + DeviceKey(device)})},
      {"name", device.Hostname.empty() ? device.IPAddress : device.Hostname},
      {"model", device.DeviceType},
      {"sw_version", device.SoftwareVersion},
      {"configuration_url", DevicePage(device.IPAddress)},
  };
  // Home Assistant joins devices that share a connection: only a well-formed MAC is one. It
  // matches connections in its own spelling, "aa:bb:cc:dd:ee:ff".
  if (std::string mac = WellFormedMac(device.MACAddress); !mac.empty()) {
    std::transform(mac.begin(), mac.end(), mac.begin(), [](char c) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    block["connections"] = json::array({json::array({"mac", mac})});
  }
  return block;
}

struct Entity {
  std::string_view component;
  std::string_view key;  // in the object id and the state
  std::string_view name;
};

constexpr Entity kConnectivity{"binary_sensor", "connectivity", "Connectivity"};
constexpr Entity kUptime{"sensor", "uptime", "Uptime"};
constexpr Entity kTemperature{"sensor", "temperature", "Temperature"};
constexpr Entity kEntities[] = {kConnectivity, kUptime, kTemperature};

std::string ObjectId(const DeviceRecord& device) {
  return "lanspotter_" + DeviceKey(device);
}

std::string EntityId(const Entity& entity, const DeviceRecord& device) {
  return ObjectId(device) + "_" + std::string(entity.key);
}

std::string EntityConfigTopic(const Entity& entity, const DeviceRecord& device) {
  return std::string(kDiscoveryPrefix) + "/" + std::string(entity.component) + "/" +
         EntityId(entity, device) + "/config";
}

std::string DeviceConfigTopic(const DeviceRecord& device) {
  return std::string(kDiscoveryPrefix) + "/device/" + ObjectId(device) + "/config";
}

// Which program published a config: Home Assistant logs it with each discovery.
json Origin() {
  return {
      {"name", "LanSpotter"},
      {"sw_version", ProgramVersionInfo().ProgramVersion},
      {"support_url", "https://" + std::string(kWebHost) + "/lanspotter/"},
  };
}

// The config of one entity without its device; `extra` adds the keys of its kind.
json EntityConfig(const Entity& entity, const DeviceRecord& device, std::string_view agentId,
                  bool followsDevice, const json& extra) {
  json availability = json::array({{{"topic", AgentStatusTopic(agentId)}}});
  // Connectivity tells a silent device by its own state; the readings are unknown then.
  if (followsDevice) {
    availability.push_back({{"topic", DeviceAvailabilityTopic(agentId, device)}});
  }
  json config = {
      {"name", entity.name},
      {"unique_id", EntityId(entity, device)},
      {"state_topic", DeviceStateTopic(agentId, device)},
      {"value_template", "{{ value_json." + std::string(entity.key) + " }}"},
      {"availability", std::move(availability)},
      {"availability_mode", "all"},
  };
  config.update(extra);
  return config;
}

}  // namespace

std::string TopicSafe(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    if (!keep) {
      c = '_';
    }
  }
  return safe;
}

std::string AgentStatusTopic(std::string_view agentId) {
  return "lanspotter/" + TopicSafe(agentId) + "/status";
}

std::string WellFormedMac(std::string_view text) {
  constexpr std::size_t kLength = 17;
  if (text.size() != kLength || (text[2] != ':' && text[2] != '-')) {
    return {};
  }
  const char separator = text[2];
  std::string mac;
  mac.reserve(kLength);
  for (std::size_t i = 0; i < kLength; ++i) {
    const char c = text[i];
    if (i % 3 == 2) {
      if (c != separator) {
        return {};
      }
      mac.push_back(':');
    } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
      mac.push_back(c);
    } else if (c >= 'a' && c <= 'f') {
      mac.push_back(static_cast<char>(c - 'a' + 'A'));
    } else {
      return {};
    }
  }
  return mac;
}

std::string DeviceKey(const DeviceRecord& device) {
  const std::string mac = WellFormedMac(device.MACAddress);
  return TopicSafe(mac.empty() ? device.IPAddress : mac);
}

std::string DeviceStateTopic(std::string_view agentId, const DeviceRecord& device) {
  return DeviceTopic(agentId, device) + "/state";
}

std::string DeviceAvailabilityTopic(std::string_view agentId, const DeviceRecord& device) {
  return DeviceTopic(agentId, device) + "/availability";
}

std::optional<DiscoveryForm> ParseDiscoveryForm(std::string_view text) {
  if (text == "device") {
    return DiscoveryForm::Device;
  }
  if (text == "components") {
    return DiscoveryForm::Components;
  }
  return std::nullopt;
}

void AddDeviceMessages(const DeviceRecord& deviceAsSent, bool up, std::string_view agentId,
                       RetainedMessages& out, bool byMac, DiscoveryForm form) {
  DeviceRecord withoutMac;
  if (!byMac) {
    withoutMac = deviceAsSent;
    withoutMac.MACAddress.clear();
  }
  const DeviceRecord& device = byMac ? deviceAsSent : withoutMac;
  json state = {{"connectivity", up ? "ON" : "OFF"}};
  // The device's entities by unique id, each with its platform.
  json components = json::object();
  const auto add = [&](const Entity& entity, bool followsDevice, const json& extra) {
    json config = EntityConfig(entity, device, agentId, followsDevice, extra);
    if (form == DiscoveryForm::Device) {
      config["p"] = entity.component;
      components[EntityId(entity, device)] = std::move(config);
    } else {
      config["device"] = DeviceBlock(device);
      out[EntityConfigTopic(entity, device)] = Dump(config);
    }
  };
  add(kConnectivity, false, {{"device_class", "connectivity"}});
  if (const auto uptime = device.Values.UptimeSeconds()) {
    state["uptime"] = *uptime;
    add(kUptime, true,
        {{"device_class", "duration"},
         {"unit_of_measurement", "s"},
         {"entity_category", "diagnostic"}});
  }
  if (const auto celsius = device.Values.TemperatureCelsius()) {
    state["temperature"] = *celsius;
    add(kTemperature, true,
        {{"device_class", "temperature"},
         {"unit_of_measurement", "°C"},
         {"state_class", "measurement"}});
  }
  if (form == DiscoveryForm::Device) {
    out[DeviceConfigTopic(device)] = Dump(
        {{"device", DeviceBlock(device)}, {"origin", Origin()}, {"cmps", std::move(components)}});
  }
  out[DeviceStateTopic(agentId, device)] = Dump(state);
  out[DeviceAvailabilityTopic(agentId, device)] = std::string(up ? kOnline : kOffline);
}

std::vector<std::string> OtherFormTopics(const DeviceRecord& device, DiscoveryForm form) {
  if (form == DiscoveryForm::Components) {
    return {DeviceConfigTopic(device)};
  }
  std::vector<std::string> topics;
  for (const Entity& entity : kEntities) {
    topics.push_back(EntityConfigTopic(entity, device));
  }
  return topics;
}

std::string WithRemovedComponents(const std::string& config, const std::string& before) {
  json now = json::parse(config, nullptr, false);
  const json was = json::parse(before, nullptr, false);
  if (!now.is_object() || !now.contains("cmps") || !was.is_object() || !was.contains("cmps")) {
    return config;
  }
  bool removed = false;
  for (const auto& [id, component] : was["cmps"].items()) {
    // A component that was a removal already is gone from Home Assistant.
    if (!now["cmps"].contains(id) && component.size() > 1 && component.contains("p")) {
      now["cmps"][id] = {{"p", component["p"]}};
      removed = true;
    }
  }
  return removed ? Dump(now) : config;
}

}  // namespace lanspotter::agent
