// The consumers of a device's readings side by side: the window's sort, the metrics, Home
// Assistant and the JSON device list, each fed the record the registry made of one reply.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "agent/home_assistant.h"
#include "agent/metrics_text.h"
#include "discovery/device_export.h"
#include "discovery/device_sort_key.h"
#include "support/devices.h"

namespace lanspotter::test {
namespace {

constexpr const char* kAddress = "10.0.0.7";

// The record the registry holds after a reply with these readings.
DeviceRecord Merged(const std::string& uptime, const std::string& temperature) {
  DeviceRegistry registry;
  registry.MergeReceiver(Device(kAddress, "RX-300", "rx-roof", "2.4.1", "", uptime, temperature));
  return *FindDevice(registry, kAddress);
}

// The sample of `family` for the device in the agent's /metrics text, if it has one.
std::optional<double> MetricValue(const DeviceRecord& device, const std::string& family) {
  const std::string text = agent::MetricsText({agent::FleetDevice{device, 1'797'526'399, true}}, {},
                                              "2.0.0.0", "linux64");
  const std::string head = family + "{ip=\"" + kAddress + "\"} ";
  const auto at = text.find(head);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  return std::stod(text.substr(at + head.size(), text.find('\n', at) - at - head.size()));
}

// A member of the device's state in Home Assistant, if it has one.
std::optional<double> HomeAssistantValue(const DeviceRecord& device, const std::string& member) {
  agent::RetainedMessages messages;
  agent::AddDeviceMessages(device, true, "agent1", messages);
  const auto state = nlohmann::json::parse(messages.at(agent::DeviceStateTopic("agent1", device)));
  return state.contains(member) ? std::optional(state[member].get<double>()) : std::nullopt;
}

// A member of the device in the JSON list, if it is a number.
std::optional<double> ExportValue(const DeviceRecord& device, const std::string& member) {
  const auto object = JsonDevice(device);
  return object[member].is_null() ? std::nullopt : std::optional(object[member].get<double>());
}

struct Reading {
  std::string text;
  std::optional<double> value;
};

// Each reading gives the same number (or none) to the metrics, Home Assistant and the list, and
// the window sorts the readings by that number, those without one after them.
void ExpectAgreement(DeviceField field, const std::vector<Reading>& readings) {
  const bool uptime = field == DeviceField::Uptime;
  const std::string metric =
      uptime ? "lanspotter_device_uptime_seconds" : "lanspotter_device_temperature_celsius";
  const std::string state = uptime ? "uptime" : "temperature";
  const std::string member = uptime ? "UptimeSeconds" : "TemperatureCelsius";
  std::vector<DeviceRecord> records;
  for (const Reading& r : readings) {
    const DeviceRecord device = uptime ? Merged(r.text, "") : Merged("", r.text);
    EXPECT_EQ(MetricValue(device, metric), r.value) << '"' << r.text << "\" metric";
    EXPECT_EQ(HomeAssistantValue(device, state), r.value) << '"' << r.text << "\" Home Assistant";
    EXPECT_EQ(ExportValue(device, member), r.value) << '"' << r.text << "\" JSON";
    records.push_back(device);
  }
  for (std::size_t i = 0; i < readings.size(); ++i) {
    for (std::size_t j = 0; j < readings.size(); ++j) {
      const std::optional<double>& a = readings[i].value;
      const std::optional<double>& b = readings[j].value;
      if (!a && !b) {
        continue;
      }
      // A number before no number, numbers by their value.
      const bool before = a && (!b || *a < *b);
      EXPECT_EQ(SortsBefore(field, records[i], records[j], true), before)
          << '"' << readings[i].text << "\" | \"" << readings[j].text << "\" sort";
    }
  }
}

TEST(DeviceValueConsumers, AgreeOnEveryUptime) {
  ExpectAgreement(DeviceField::Uptime, {
                                           {"3d 04:05", 273900},
                                           {"3 days 04:05", 273900},
                                           {"04:05:06", 14706},
                                           {"04:05", 14700},
                                           {"5h 3m", 18180},
                                           {"1h 3m", 3780},
                                           {"12s", 12},
                                           {"5s", 5},
                                           {"109d", 9417600},
                                           {"1 day 00:01", 86460},
                                           {"12345", 12345},
                                           {" 77 ", 77},
                                           {"0", 0},
                                           {"3 days", 259200},
                                           {"100:00:00", 360000},
                                           {"3d 24:00", std::nullopt},
                                           {"forever", std::nullopt},
                                           {"-5", std::nullopt},
                                           {"04:60", std::nullopt},
                                       });
}

TEST(DeviceValueConsumers, AgreeOnEveryTemperature) {
  ExpectAgreement(DeviceField::Temperature, {
                                                {"48.3", 48.3},
                                                {"-5", -5},
                                                {"+7.25", 7.25},
                                                {" 41 ", 41},
                                                {".5", 0.5},
                                                {"99", 99},
                                                {"nan", std::nullopt},
                                                {"inf", std::nullopt},
                                                {"1e999", std::nullopt},
                                                {"1e3", std::nullopt},
                                                {"48.3 C", std::nullopt},
                                                {"hot", std::nullopt},
                                            });
}

}  // namespace
}  // namespace lanspotter::test
