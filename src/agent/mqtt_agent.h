#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agent/mqtt_client.h"
#include "discovery/receiver.h"

namespace lanspotter {

// Home Assistant's view of the registry over MQTT: every device seen since the start, with its
// latest record, "online" while it answers and "offline" once silent for more than
// kSilenceLimit seconds.
class MqttAgent {
 public:
  MqttAgent(std::unique_ptr<MqttClient> client, std::string agentId);

  // Publishes what changed; at most once a second, however often it is called.
  void Poll();

  // The broker's messages for `devices` at `now` (NowSeconds): the agent's whole retained state.
  static RetainedMessages Messages(const std::vector<DeviceRecord>& devices, std::int64_t now,
                                   const std::string& agentId);

 private:
  std::unique_ptr<MqttClient> client_;
  std::string agentId_;
  std::vector<DeviceRecord> seen_;
  std::chrono::steady_clock::time_point nextPoll_{};
};

// Connects to the broker at `address` as this machine's agent, with the password from
// LANSPOTTER_MQTT_PASSWORD; nothing, with `error` set, when the broker refused (MqttClient).
std::unique_ptr<MqttAgent> StartMqttAgent(const MqttAddress& address, const std::string& caFile,
                                          std::string& error);

// This machine's name as a topic level: it tells the agents of several LANs apart.
std::string LocalAgentId();

}  // namespace lanspotter
