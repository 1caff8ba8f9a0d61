#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/udp_endpoint.h"

namespace lanspotter {

inline constexpr std::uint16_t ReceiverPort = 15192;
inline constexpr std::uint16_t Fr24Port = 15191;

// Feeder discovery; read on both threads, switched on the GUI thread.
inline std::atomic<bool> Fr24Enabled{false};

// Switches feeder discovery and logs the new state under "toggle".
void ToggleFr24();

// A datagram's bytes as the handler takes them: one character per byte, LF and CR removed.
std::string DatagramToText(std::string_view bytes);

// Handles one received datagram, already turned into text. Only a sender that the target list
// admits (BroadcastTargetList::AdmitsSender) is logged, recorded or probed; "PING" is no
// feeder sign.
void HandleUdpMessage(const std::string& sender, const std::string& text);

// Logs, once, how many datagrams HandleUdpMessage refused for their sender since the last call.
void LogRefusedSenders();

// The endpoint's read handler: DatagramToText, then HandleUdpMessage.
void HandleDatagram(const std::string& sender, std::string_view bytes);

// Decodes a receiver's reply into a record and merges it.
void DecodeReply(const std::string& sender, const std::string& text);

// The text of the box shown when the endpoint cannot be opened.
std::string UdpOpenErrorText(const std::string& message);

// Opens the endpoint with `handler` (HandleDatagram unless a caller wraps it) as its read
// handler; stopping the endpoint then stops the feeder probes too (FeederProbes().Stop()). Logs
// the receive buffer the system granted under "UDPServer". On failure logs "mN_init", calls
// `reportError` with the error's message and returns false.
bool OpenUdpEndpoint(UdpEndpoint& endpoint,
                     const std::function<void(const std::string& message)>& reportError,
                     UdpEndpoint::Handler handler = HandleDatagram);

// One discovery cycle: "PING" to 255.255.255.255 and to every target, on the receivers' port
// and, while feeder discovery is on, the feeders' port.
void SendPings(UdpEndpoint& endpoint);

}  // namespace lanspotter
