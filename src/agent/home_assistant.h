#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/receiver.h"

namespace lanspotter::agent {

// Retained MQTT messages by topic: what the broker should hold for Home Assistant.
using RetainedMessages = std::map<std::string, std::string>;

// The text with every character but ASCII letters, digits, '_' and '-' made '_', so that it
// can stand in a topic level and in Home Assistant's object ids.
std::string TopicSafe(std::string_view text);

// The agent's own availability: "online" while it runs, "offline" (its last will) after.
std::string AgentStatusTopic(std::string_view agentId);
inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

// A MAC address text as six pairs of hex digits apart by ':' or '-' (either case), written
// "AA:BB:CC:00:00:01"; empty when the text is no such address.
std::string WellFormedMac(std::string_view text);

// A device's key in topics and ids: its MAC address when it sends a well-formed one (six pairs
// of hex digits, "AA_BB_CC_00_00_01"), else its IP address ("10_88_0_9"): four groups of
// digits, so the two kinds never meet whatever a device sends as its MAC.
std::string DeviceKey(const DeviceRecord& device);
std::string DeviceStateTopic(std::string_view agentId, const DeviceRecord& device);
std::string DeviceAvailabilityTopic(std::string_view agentId, const DeviceRecord& device);

// Where Home Assistant says it came online (its birth message) and went away.
inline constexpr std::string_view kHomeAssistantStatusTopic = "homeassistant/status";

// The two forms of Home Assistant's MQTT discovery.
enum class DiscoveryForm {
  // One config per device, homeassistant/device/<object_id>/config, with its entities as
  // components (Home Assistant 2024.11 and later).
  Device,
  // One config per entity, homeassistant/<component>/<object_id>/config (older Home Assistant,
  // openHAB).
  Components,
};

// "device" or "components".
std::optional<DiscoveryForm> ParseDiscoveryForm(std::string_view text);

// Home Assistant's MQTT discovery for one device, added to `out`: the retained config in `form`
// (connectivity always, uptime and temperature while the device's texts give numbers), its state
// as JSON and its availability, "online" while `up`. A well-formed MAC address is the device's
// identity and its connection; `byMac` false publishes the device under its address alone
// (another claims the MAC). Every payload is valid UTF-8 JSON whatever the device sent: bytes
// that are not UTF-8 become U+FFFD.
void AddDeviceMessages(const DeviceRecord& device, bool up, std::string_view agentId,
                       RetainedMessages& out, bool byMac = true,
                       DiscoveryForm form = DiscoveryForm::Components);

// The config topics that the other form than `form` uses for `device` (under the same key):
// an earlier version's, or an earlier run's with the other form, to be cleared.
std::vector<std::string> OtherFormTopics(const DeviceRecord& device, DiscoveryForm form);

// What Home Assistant reads on a config topic before it is cleared, so that the entities are
// handed over to the other form with their settings instead of being deleted.
inline constexpr std::string_view kMigrateDiscovery = R"({"migrate_discovery":true})";

// A device config `config` that follows `before` on the same topic: a component of `before`
// that `config` lacks is kept as its platform alone, which tells Home Assistant to remove it
// (a component that is merely left out stays).
std::string WithRemovedComponents(const std::string& config, const std::string& before);

}  // namespace lanspotter::agent
