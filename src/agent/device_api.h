#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "agent/device_state.h"
#include "agent/fleet_state.h"
#include "discovery/device_feed.h"

namespace lanspotter::agent {

// The devices as the agent's JSON API and its event stream give them: the objects of the
// scanner's JSON output (JsonDevice), each with "state" ("up", "silent" or "flapping").

nlohmann::ordered_json DeviceJson(const DeviceRecord& record, DeviceState state);

// Only the fields of `fields` of a changed device, with "IPAddress", which names it, and
// "state" when given: what a page that knows the device needs to bring it up to date.
nlohmann::ordered_json DevicePatchJson(const DeviceRecord& record, FieldSet fields,
                                       std::optional<DeviceState> state);

// As compact JSON text; texts are valid UTF-8 already (DisplayText).
std::string JsonText(const nlohmann::ordered_json& json);

// /api/devices: an array of every device in the registry's order.
std::string DevicesJson(const std::vector<FleetDevice>& devices, const FlapWatch& flaps,
                        std::int64_t now);

}  // namespace lanspotter::agent
