#include "discovery/protocol.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "diag/event_log.h"
#include "discovery/feeder_probe_worker.h"
#include "discovery/receiver.h"
#include "net/broadcast_targets.h"
#include "util/text.h"

namespace lanspotter {

namespace {

constexpr std::string_view kPing = "PING";
constexpr std::string_view kLimitedBroadcast = "255.255.255.255";

// Senders refused since the last detection, and the first of them, for one log line per cycle.
std::atomic<std::uint64_t> gRefusedSenders{0};
std::mutex gFirstRefusedMutex;
std::string gFirstRefused;

void CountRefusedSender(const std::string& sender) {
  if (gRefusedSenders.fetch_add(1) == 0) {
    std::lock_guard lock(gFirstRefusedMutex);
    gFirstRefused = sender;
  }
}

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

}  // namespace

void ToggleFr24() {
  if (Fr24Enabled.load()) {
    LogEvent(LogLevel::Info, "toggle", "Fr24 off");
    Fr24Enabled.store(false);
  } else {
    LogEvent(LogLevel::Info, "toggle", "Fr24 on");
    Fr24Enabled.store(true);
  }
}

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

void HandleUdpMessage(const std::string& sender, const std::string& text) {
  if (text.empty() || sender == "127.0.0.1") {
    return;
  }
  // Judged once, here: a spoofed source must neither fill the registry nor aim a probe at
  // this machine, a broadcast or multicast address, or a network we never pinged.
  if (!BroadcastTargets().AdmitsSender(sender)) {
    CountRefusedSender(sender);
    return;
  }
  // The machine's own broadcasts come back from its own addresses: not worth an entry.
  if (BroadcastTargets().IndexOfName(sender) < 0) {
    LogEvent(LogLevel::Info, "RX", sender + ": \"" + text + "\"");
  }
  // Another LanSpotter's discovery datagram: that host is no feeder.
  if (text == kPing) {
    return;
  }
  if (text.size() == 4) {
    // The probe talks HTTP: it runs on the probe worker, never here.
    FeederProbes().Request(sender);
    return;
  }
  if (text.size() < 5) {
    return;
  }
  DecodeReply(sender, text);
}

void HandleDatagram(const std::string& sender, std::string_view bytes) {
  HandleUdpMessage(sender, DatagramToText(bytes));
}

void LogRefusedSenders() {
  const std::uint64_t refused = gRefusedSenders.exchange(0);
  if (refused == 0) {
    return;
  }
  std::string first;
  {
    std::lock_guard lock(gFirstRefusedMutex);
    first = gFirstRefused;
  }
  LogEvent(LogLevel::Warning, "RX",
           std::to_string(refused) +
               " datagrams ignored from senders that are no device of a subnet we broadcast to "
               "(first: " +
               first + ")");
}

void DecodeReply(const std::string& sender, const std::string& text) {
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
    Receivers().MergeReceiver(std::move(receiver));
  } catch (const std::exception& e) {
    LogEvent(LogLevel::Error, "DecodeR", sender + ": " + e.what());
  }
}

std::string UdpOpenErrorText(const std::string& message) {
  return "Error: " + message +
         "\r\n\r\nThis error mostly appears when you open LanSpotter twice or your firewall "
         "blocks its connection.";
}

bool OpenUdpEndpoint(UdpEndpoint& endpoint,
                     const std::function<void(const std::string& message)>& reportError,
                     UdpEndpoint::Handler handler) {
  try {
    // Probes the listener handed on end with it.
    endpoint.Activate(std::move(handler), [] { FeederProbes().Stop(); });
    // The system may grant less than asked (net.core.rmem_max on Linux).
    LogEvent(LogLevel::Info, "UDPServer",
             "receive buffer " + std::to_string(endpoint.ReceiveBufferGranted()) +
                 " bytes granted (" + std::to_string(endpoint.ReceiveBufferAsked()) + " asked)");
    return true;
  } catch (const std::exception& e) {
    LogEvent(LogLevel::Error, "mN_init", e.what());
    if (reportError) {
      reportError(e.what());
    }
    return false;
  }
}

void SendPings(UdpEndpoint& endpoint) {
  PingRound round(endpoint);
  std::string summary;
  const std::string limited(kLimitedBroadcast);
  if (round.Send(limited, ReceiverPort, "R")) {
    summary.append(limited).append("r");
  }
  if (Fr24Enabled.load() && round.Send(limited, Fr24Port, "F")) {
    summary.append("f");
  }
  summary.append(" ");
  const std::vector<std::string> targets = BroadcastTargets().Values();
  if (targets.empty()) {
    LogEvent(LogLevel::Info, "ping", summary);
    LogEvent(LogLevel::Warning, "ping", "SubnetBroadIps is emtpy. Skip.");
    round.LogNotSent();
    return;
  }
  for (const std::string& target : targets) {
    if (round.Send(target, ReceiverPort, "R")) {
      summary.append(target).append("r");
    }
    if (Fr24Enabled.load() && round.Send(target, Fr24Port, "F")) {
      summary.append("f");
    }
    summary.append(" ");
  }
  LogEvent(LogLevel::Info, "ping", summary);
  round.LogNotSent();
}

}  // namespace lanspotter
