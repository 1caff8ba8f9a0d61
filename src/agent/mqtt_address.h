#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanspotter::agent {

inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttTlsPort = 8883;

// Where the agent's MQTT broker is: mqtt[s]://[USER@]HOST[:PORT].
struct MqttAddress {
  bool tls = false;
  std::string user;  // empty: no login
  std::string host;  // a name, dotted IPv4 or IPv6 (without its brackets)
  int port = 0;

  // "host:port" for messages, IPv6 in brackets.
  std::string HostAndPort() const;
};

struct MqttAddressParse {
  std::optional<MqttAddress> address;
  std::string error;
};

// Parses the broker's address strictly: the scheme mqtt or mqtts in any letter case, an
// optional user name, a host of letters, digits, '-', '_' and '.' (at most 253 bytes) or an
// IPv6 address in brackets, an optional port from 1 to 65535, and nothing after it but one
// optional '/'. A password is refused: the command line is readable by every user of the
// machine, so it comes from LANSPOTTER_MQTT_PASSWORD.
MqttAddressParse ParseMqttAddress(std::string_view url);

}  // namespace lanspotter::agent
