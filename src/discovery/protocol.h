#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/receiver.h"
#include "discovery/udp_endpoint.h"
#include "net/broadcast_targets.h"

namespace lanspotter {

inline constexpr std::uint16_t ReceiverPort = 15192;
inline constexpr std::uint16_t Fr24Port = 15191;
// What discovery sends; another LanSpotter's PING is no device's answer.
inline constexpr std::string_view kPing = "PING";

// A datagram's bytes as the handler takes them: one character per byte, LF and CR removed.
std::string DatagramToText(std::string_view bytes);

// Decodes a receiver's reply into a record and merges it into `registry`.
void DecodeReply(DeviceRegistry& registry, const std::string& sender, const std::string& text);

// The text of the box shown when the endpoint cannot be opened.
std::string UdpOpenErrorText(const std::string& message);

// One PING round: "PING" to 255.255.255.255 and to every target, on the receivers' port and,
// with `feeders`, the feeders' port.
void SendPings(UdpEndpoint& endpoint, const BroadcastTargetList& targets, bool feeders);

// "PING" to the given broadcast addresses only, logged as a round is (without the limited
// broadcast unless it is one of them).
void SendPingsTo(UdpEndpoint& endpoint, const std::vector<std::string>& broadcasts, bool feeders);

}  // namespace lanspotter
