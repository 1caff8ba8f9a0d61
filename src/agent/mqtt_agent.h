#pragma once

#include <memory>
#include <string>
#include <vector>

#include "agent/fleet_state.h"
#include "agent/mqtt_client.h"

namespace lanspotter::agent {

// Home Assistant's view of the fleet over MQTT: every known device with its latest record,
// "online" while it answers and "offline" once silent for more than kSilenceLimit seconds;
// a forgotten device's entities are removed.
class MqttAgent {
 public:
  MqttAgent(std::unique_ptr<MqttClient> client, std::string agentId);

  // Brings the broker up to date with the fleet as it is now.
  void Publish(const FleetState& fleet);

  // The broker's messages for `devices`: the agent's whole retained state.
  static RetainedMessages Messages(const std::vector<FleetDevice>& devices,
                                   const std::string& agentId);

 private:
  std::unique_ptr<MqttClient> client_;
  std::string agentId_;
};

// Connects to the broker at `address` as this machine's agent, with the password from
// LANSPOTTER_MQTT_PASSWORD; nothing, with `error` set, when the broker refused (MqttClient).
std::unique_ptr<MqttAgent> StartMqttAgent(const MqttAddress& address, const std::string& caFile,
                                          std::string& error);

// This machine's name as a topic level: it tells the agents of several LANs apart.
std::string LocalAgentId();

}  // namespace lanspotter::agent
