#include "agent/device_api.h"

#include "discovery/device_export.h"
#include "util/text.h"

namespace lanspotter::agent {

nlohmann::ordered_json DeviceJson(const DeviceRecord& record, DeviceState state) {
  nlohmann::ordered_json object = JsonDevice(record);
  object["state"] = StateName(state);
  return object;
}

nlohmann::ordered_json DevicePatchJson(const DeviceRecord& record, FieldSet fields,
                                       std::optional<DeviceState> state) {
  nlohmann::ordered_json object;
  object["IPAddress"] = DisplayText(record.IPAddress);
  const auto text = [&](DeviceField field, const char* name, const std::string& value) {
    if (fields.Has(field)) {
      object[name] = DisplayText(value);
    }
  };
  text(DeviceField::DeviceType, "DeviceType", record.DeviceType);
  text(DeviceField::Hostname, "Hostname", record.Hostname);
  text(DeviceField::SoftwareVersion, "SoftwareVersion", record.SoftwareVersion);
  text(DeviceField::MACAddress, "MACAddress", record.MACAddress);
  text(DeviceField::Uptime, "Uptime", record.Uptime);
  if (fields.Has(DeviceField::Uptime)) {
    const auto uptime = record.Values.UptimeSeconds();
    object["UptimeSeconds"] = uptime ? nlohmann::ordered_json(*uptime) : nullptr;
  }
  text(DeviceField::Temperature, "Temperature", record.Temperature);
  if (fields.Has(DeviceField::Temperature)) {
    const auto celsius = record.Values.TemperatureCelsius();
    object["TemperatureCelsius"] = celsius ? nlohmann::ordered_json(*celsius) : nullptr;
  }
  if (fields.HasLastSeen()) {
    object["LastSeen"] = record.LastSeenUtc;
  }
  if (state) {
    object["state"] = StateName(*state);
  }
  return object;
}

std::string JsonText(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string DevicesJson(const std::vector<FleetDevice>& devices, const FlapWatch& flaps,
                        std::int64_t now) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const FleetDevice& device : devices) {
    array.push_back(DeviceJson(device.record, flaps.StateOf(device, now)));
  }
  return JsonText(array);
}

}  // namespace lanspotter::agent
