#include "discovery/protocol.h"

#include <exception>
#include <utility>

#include "diag/event_log.h"
#include "util/text.h"

namespace lanspotter {

namespace {

constexpr std::string_view kLimitedBroadcast = "255.255.255.255";

// Sends the round's PINGs, counting those the system had no room for: a log line each would
// flood the log when many targets are addresses that nobody holds.
class PingRound {
 public:
  explicit PingRound(UdpEndpoint& endpoint) : endpoint_(endpoint) {}

  // Sends one PING; true when it went out, else counts it or logs the failure with its port
  // mark.
  bool Send(const std::string& target, std::uint16_t port, std::string_view mark) {
    try {
      if (endpoint_.Send(target, port, kPing)) {
        return true;
      }
      ++notSent_;
    } catch (const std::exception& e) {
      std::string text(mark);
      text.append(":").append(target).append(" ").append(e.what());
      LogEvent(LogLevel::Error, "ping", text);
    }
    return false;
  }

  // One line for every PING the system had no room for.
  void LogNotSent() const {
    if (notSent_ > 0) {
      LogEvent(LogLevel::Warning, "ping",
               std::to_string(notSent_) + (notSent_ == 1 ? " PING" : " PINGs") +
                   " not sent: the send buffer was full (targets that nobody answers?)");
    }
  }

 private:
  UdpEndpoint& endpoint_;
  std::size_t notSent_ = 0;
};

// Each target in order, the feeders' port after the receivers', each mark appended to
// `summary`.
void SendToEach(PingRound& round, const std::vector<std::string>& targets, bool feeders,
                std::string& summary) {
  for (const std::string& target : targets) {
    if (round.Send(target, ReceiverPort, "R")) {
      summary.append(target).append("r");
    }
    if (feeders && round.Send(target, Fr24Port, "F")) {
      summary.append("f");
    }
    summary.append(" ");
  }
}

}  // namespace

std::string DatagramToText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    if (c != '\n' && c != '\r') {
      text.push_back(c);
    }
  }
  return text;
}

void DecodeReply(DeviceRegistry& registry, const std::string& sender, const std::string& text) {
  try {
    std::vector<std::string> pieces;
    SplitText(",", text, pieces);
    if (pieces.size() < 4) {
      return;
    }
    DeviceRecord receiver;
    receiver.IPAddress = sender;
    receiver.DeviceType = pieces[0];
    receiver.Hostname = pieces[1];
    receiver.SoftwareVersion = pieces[3];
    if (pieces.size() > 4) {
      receiver.MACAddress = pieces[4];
    }
    if (pieces.size() > 5) {
      receiver.Uptime = pieces[5];
    }
    if (pieces.size() > 6) {
      receiver.Temperature = pieces[6];
    }
    registry.MergeReceiver(std::move(receiver));
  } catch (const std::exception& e) {
    LogEvent(LogLevel::Error, "DecodeR", sender + ": " + e.what());
  }
}

std::string UdpOpenErrorText(const std::string& message) {
  return "Error: " + message +
         "\r\n\r\nThis error mostly appears when you open LanSpotter twice or your firewall "
         "blocks its connection.";
}

void SendPings(UdpEndpoint& endpoint, const BroadcastTargetList& list, bool feeders) {
  PingRound round(endpoint);
  std::string summary;
  const std::string limited(kLimitedBroadcast);
  if (round.Send(limited, ReceiverPort, "R")) {
    summary.append(limited).append("r");
  }
  if (feeders && round.Send(limited, Fr24Port, "F")) {
    summary.append("f");
  }
  summary.append(" ");
  const std::vector<std::string> targets = list.Broadcasts();
  if (targets.empty()) {
    LogEvent(LogLevel::Info, "ping", summary);
    LogEvent(LogLevel::Warning, "ping", "SubnetBroadIps is emtpy. Skip.");
    round.LogNotSent();
    return;
  }
  SendToEach(round, targets, feeders, summary);
  LogEvent(LogLevel::Info, "ping", summary);
  round.LogNotSent();
}

void SendPingsTo(UdpEndpoint& endpoint, const std::vector<std::string>& broadcasts, bool feeders) {
  if (broadcasts.empty()) {
    return;
  }
  PingRound round(endpoint);
  std::string summary;
  SendToEach(round, broadcasts, feeders, summary);
  LogEvent(LogLevel::Info, "ping", summary);
  round.LogNotSent();
}

}  // namespace lanspotter
