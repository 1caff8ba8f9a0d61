#include "agent/mqtt_agent.h"

#include <algorithm>
#include <cstdlib>

#include "discovery/detection.h"
#include "net/interfaces.h"

namespace lanspotter {

namespace {

constexpr std::chrono::seconds kPollInterval(1);

}  // namespace

MqttAgent::MqttAgent(std::unique_ptr<MqttClient> client, std::string agentId)
    : client_(std::move(client)), agentId_(std::move(agentId)) {}

void MqttAgent::Poll() {
  const auto now = std::chrono::steady_clock::now();
  if (now < nextPoll_) {
    return;
  }
  nextPoll_ = now + kPollInterval;
  // A device the registry dropped stays known with its last record, offline.
  for (DeviceRecord& record : Receivers().Snapshot()) {
    const auto it = std::find_if(seen_.begin(), seen_.end(), [&](const DeviceRecord& known) {
      return known.IPAddress == record.IPAddress;
    });
    if (it == seen_.end()) {
      seen_.push_back(std::move(record));
    } else {
      *it = std::move(record);
    }
  }
  client_->Sync(Messages(seen_, NowSeconds(), agentId_));
}

RetainedMessages MqttAgent::Messages(const std::vector<DeviceRecord>& devices, std::int64_t now,
                                     const std::string& agentId) {
  RetainedMessages messages;
  for (const DeviceRecord& device : devices) {
    AddDeviceMessages(device, AgeSeconds(now, device.LastSeen) <= kSilenceLimit, agentId, messages);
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

}  // namespace lanspotter
