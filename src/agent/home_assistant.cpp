#include "agent/home_assistant.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "agent/fleet_state.h"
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

// The config of one entity; `extra` adds the keys of its kind.
void AddConfig(const Entity& entity, const DeviceRecord& device, std::string_view agentId,
               bool followsDevice, json extra, RetainedMessages& out) {
  const std::string objectId = "lanspotter_" + DeviceKey(device) + "_" + std::string(entity.key);
  json availability = json::array({{{"topic", AgentStatusTopic(agentId)}}});
  // Connectivity tells a silent device by its own state; the readings are unknown then.
  if (followsDevice) {
    availability.push_back({{"topic", DeviceAvailabilityTopic(agentId, device)}});
  }
  json config = {
      {"name", entity.name},
      {"unique_id", objectId},
      {"state_topic", DeviceStateTopic(agentId, device)},
      {"value_template", "{{ value_json." + std::string(entity.key) + " }}"},
      {"availability", std::move(availability)},
      {"availability_mode", "all"},
      {"device", DeviceBlock(device)},
  };
  config.update(extra);
  out[std::string(kDiscoveryPrefix) + "/" + std::string(entity.component) + "/" + objectId +
      "/config"] = Dump(config);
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

void AddDeviceMessages(const DeviceRecord& deviceAsSent, bool up, std::string_view agentId,
                       RetainedMessages& out, bool byMac) {
  DeviceRecord withoutMac;
  if (!byMac) {
    withoutMac = deviceAsSent;
    withoutMac.MACAddress.clear();
  }
  const DeviceRecord& device = byMac ? deviceAsSent : withoutMac;
  json state = {{"connectivity", up ? "ON" : "OFF"}};
  AddConfig(kConnectivity, device, agentId, false, {{"device_class", "connectivity"}}, out);
  if (const auto uptime = device.Values.UptimeSeconds()) {
    state["uptime"] = *uptime;
    AddConfig(kUptime, device, agentId, true,
              {{"device_class", "duration"},
               {"unit_of_measurement", "s"},
               {"entity_category", "diagnostic"}},
              out);
  }
  if (const auto celsius = device.Values.TemperatureCelsius()) {
    state["temperature"] = *celsius;
    AddConfig(kTemperature, device, agentId, true,
              {{"device_class", "temperature"},
               {"unit_of_measurement", "°C"},
               {"state_class", "measurement"}},
              out);
  }
  out[DeviceStateTopic(agentId, device)] = Dump(state);
  out[DeviceAvailabilityTopic(agentId, device)] = std::string(up ? kOnline : kOffline);
}

}  // namespace lanspotter::agent
