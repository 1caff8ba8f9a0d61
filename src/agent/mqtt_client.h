#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/home_assistant.h"
#include "agent/mqtt_address.h"

namespace lanspotter::agent {

struct MqttSettings {
  MqttAddress address;
  std::string password;  // empty: none
  std::string caFile;    // empty: the system's certificate authorities
  std::string agentId;   // names the agent's topics
};

// The agent's connection to its broker, kept up by a thread of libmosquitto: after a loss it
// reconnects with a growing delay, logs each change of the connection's state once, and
// publishes every retained message again. It listens for Home Assistant's birth message on
// every connection. Its own availability is "online" while it is
// connected and "offline" once it ends, or through the broker's last will when it dies.
class MqttClient {
 public:
  // Connects and waits a few seconds for the broker's answer. Nothing, with `error` set, when
  // the broker refused the login or failed the certificate check, or MQTT is not in this
  // build. An unreachable broker is no error: the client keeps trying.
  static std::unique_ptr<MqttClient> Start(const MqttSettings& settings, std::string& error);
  virtual ~MqttClient() = default;

  // True once after each new connection (and says the agent is online): the broker may hold
  // nothing of ours, and the caller publishes its whole state again.
  virtual bool TakeNewConnection() = 0;
  // True once after Home Assistant said "online" on its status topic (it started, and reads
  // the discovery configs anew); a retained "online" from before the connection does not count.
  virtual bool TakeHomeAssistantOnline() = 0;
  // How many more messages the connection takes now: none while it is down or while the broker
  // has not taken the earlier ones (a frozen broker), so that what waits stays with the caller.
  virtual std::size_t Room() = 0;
  // Sends retained `messages` (topic, payload; an empty payload empties the topic). Never waits
  // for the network; does nothing while the connection is down.
  virtual void Publish(const std::vector<std::pair<std::string, std::string>>& messages) = 0;
};

}  // namespace lanspotter::agent
