#include "agent/mqtt_agent.h"

#include <cstdlib>

#include "net/interfaces.h"

namespace lanspotter::agent {

MqttAgent::MqttAgent(std::unique_ptr<MqttClient> client, std::string agentId)
    : client_(std::move(client)), agentId_(std::move(agentId)) {}

void MqttAgent::Publish(const FleetState& fleet) {
  client_->Sync(Messages(fleet.Devices(UnixSeconds()), agentId_));
}

RetainedMessages MqttAgent::Messages(const std::vector<FleetDevice>& devices,
                                     const std::string& agentId) {
  RetainedMessages messages;
  for (const FleetDevice& device : devices) {
    AddDeviceMessages(device.record, device.up, agentId, messages);
  }
  return messages;
}

std::unique_ptr<MqttAgent> StartMqttAgent(const MqttAddress& address, const std::string& caFile,
                                          std::string& error) {
  MqttSettings settings;
  settings.address = address;
  if (const char* password = std::getenv("LANSPOTTER_MQTT_PASSWORD")) {
    settings.password = password;
  }
  settings.caFile = caFile;
  settings.agentId = LocalAgentId();
  std::unique_ptr<MqttClient> client = MqttClient::Start(settings, error);
  if (!client) {
    return nullptr;
  }
  return std::make_unique<MqttAgent>(std::move(client), settings.agentId);
}

std::string LocalAgentId() {
  const std::string name = MachineName();
  return name.empty() ? "agent" : TopicSafe(name);
}

}  // namespace lanspotter::agent
