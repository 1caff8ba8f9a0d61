#include "agent/mqtt_client.h"

namespace lanspotter::agent {

std::unique_ptr<MqttClient> MqttClient::Start(const MqttSettings&, std::string& error) {
  error = "MQTT is not available in this build";
  return nullptr;
}

}  // namespace lanspotter::agent
