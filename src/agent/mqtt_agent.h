#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "agent/fleet_state.h"
#include "agent/mqtt_client.h"
#include "agent/retained_sync.h"

namespace lanspotter::agent {

// Home Assistant's view of the fleet over MQTT: every device the registry holds with its latest
// record, "online" while it answers and "offline" once it is marked silent; a device the
// registry forgets has its entities removed. Fed by the registry's change feed: only the
// devices that changed are published, everything after a new connection and after Home
// Assistant's birth message. While the broker takes nothing (down or frozen), each device waits
// with its latest state only: what waits is bounded by the registry's own bounds, however often
// the devices change.
class MqttAgent {
 public:
  MqttAgent(std::unique_ptr<MqttClient> client, std::string agentId,
            DiscoveryForm form = DiscoveryForm::Device);

  // Brings the broker up to date with `changes` (FleetView::Update's batch); after a new
  // connection or a reset batch with every device of `fleet` as of `now`.
  void Publish(const DeviceChangeBatch& changes, const FleetView& fleet, std::int64_t now);

  // The messages that bring the broker from what was sent for `address` to `device` (nullptr:
  // the device is gone, its topics are emptied). The first address that claims a well-formed
  // MAC address keeps it as its identity while it is there; another that claims it too is
  // published under its own address, and the log says so once per MAC address. The first
  // messages of a device in this run hand its entities over from the other form's topics, if
  // any are retained there (an earlier version's), and clear those: Home Assistant is told to
  // migrate them, gets the new config, and the old topics are emptied.
  std::vector<std::pair<std::string, std::string>> DeviceChanges(const std::string& address,
                                                                 const FleetDevice* device);

 private:
  void PublishAll(const FleetView& fleet, std::int64_t now);
  // Keeps `device` (nullopt: gone) as the address's latest state to send.
  void Queue(const std::string& address, std::optional<FleetDevice> device);
  // Sends waiting devices while the connection has room.
  void Drain();
  // Whether `address` may be published by the MAC address `mac` (well-formed or empty).
  bool HoldsMac(const std::string& address, const std::string& mac);

  std::unique_ptr<MqttClient> client_;
  std::string agentId_;
  DiscoveryForm form_;
  // Each device's key (by address) whose topics of the other form were cleared in this run.
  std::unordered_map<std::string, std::string> clearedKeys_;
  // What the broker holds of each device (by address), as far as we sent it.
  std::unordered_map<std::string, RetainedSync> sent_;
  // The latest state of each device not sent yet, in the order of their first change.
  std::unordered_map<std::string, std::optional<FleetDevice>> waiting_;
  std::deque<std::string> waitingOrder_;
  // Who holds each MAC address as its identity, and the reverse.
  std::unordered_map<std::string, std::string> macHolders_;
  std::unordered_map<std::string, std::string> heldMacs_;
  // MAC addresses claimed twice, logged once.
  std::unordered_set<std::string> contested_;
};

// Connects to the broker at `address` as this machine's agent, with the password from
// LANSPOTTER_MQTT_PASSWORD; nothing, with `error` set, when the broker refused (MqttClient).
std::unique_ptr<MqttAgent> StartMqttAgent(const MqttAddress& address, const std::string& caFile,
                                          DiscoveryForm form, std::string& error);

// This machine's name as a topic level: it tells the agents of several LANs apart.
std::string LocalAgentId();

}  // namespace lanspotter::agent
