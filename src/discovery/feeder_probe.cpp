#include "discovery/feeder_probe.h"

#include <chrono>
#include <exception>
#include <optional>

#include "diag/event_log.h"
#include "net/http_get.h"
#include "util/text.h"

namespace lanspotter {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kConnectTimeout{250};
constexpr milliseconds kStatusReadTimeout{250};
constexpr milliseconds kIndexReadTimeout{1000};
// A request may take one connect and one read time-out in all, however the bytes arrive.
constexpr milliseconds kStatusBudget = kConnectTimeout + kStatusReadTimeout;
constexpr milliseconds kIndexBudget = kConnectTimeout + kIndexReadTimeout;

constexpr std::string_view kCanceled = "probe canceled";

// Four decimal parts of at most three digits, each up to 255: the client then never has a
// name to look up, whose wait no time-out would bound.
bool IsDottedIPv4(std::string_view text) {
  int parts = 0;
  std::size_t i = 0;
  while (parts < 4) {
    std::size_t digits = 0;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 3) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0 || value > 255) {
      return false;
    }
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') {
        return false;
      }
      ++i;
    }
  }
  return i == text.size();
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// One page; a cancel while it is read shows as the failure it is.
HttpGetResult GetPage(httplib::Client& client, const std::string& path,
                      std::chrono::milliseconds budget, ProbeCancel* cancel) {
  if (cancel != nullptr && cancel->Canceled()) {
    HttpGetResult canceled;
    canceled.error = kCanceled;
    return canceled;
  }
  HttpGetResult result = CappedGet(client, path, {}, kFeederBodyCap, budget);
  if (cancel != nullptr) {
    cancel->Unwatch();
    if (!result.ok && cancel->Canceled()) {
      result.error = kCanceled;
    }
  }
  return result;
}

// Both pages of the probe. Returns the failure that ended it, or nothing when both were read.
std::optional<std::string> ProbePages(httplib::Client& client, const std::string& sender,
                                      DeviceRecord& receiver, bool& statusAccepted,
                                      ProbeCancel* cancel) {
  std::vector<std::string> lines;
  const HttpGetResult status = GetPage(client, "/status.php", kStatusBudget, cancel);
  if (!status.ok) {
    return status.error;
  }
  SplitText("\r\n", status.body, lines);
  statusAccepted = AcceptStatusLines(lines, sender, receiver);

  client.set_read_timeout(kIndexReadTimeout);
  LogEvent(LogLevel::Debug, "DecodeF", "part 2");
  const HttpGetResult index = GetPage(client, "/index.php", kIndexBudget, cancel);
  if (!index.ok) {
    return index.error;
  }
  SplitText("\r\n", index.body, lines);
  for (const std::string& line : lines) {
    ScanIndexLine(line, receiver);
  }
  return std::nullopt;
}

}  // namespace

bool AcceptStatusLines(const std::vector<std::string>& lines, const std::string& sender,
                       DeviceRecord& receiver) {
  if (lines.size() != 3) {
    return false;
  }
  receiver.IPAddress = sender;
  receiver.DeviceType = kFeederDeviceType;
  receiver.SoftwareVersion = lines[1];
  receiver.MACAddress = lines[0];
  return true;
}

void ScanIndexLine(const std::string& line, DeviceRecord& receiver) {
  if (line.find("TEMPERATURE") != std::string::npos) {
    receiver.Temperature = FirstMatch(line, kTemperaturePattern);
  }
  if (line.find("UPTIME") != std::string::npos) {
    std::vector<std::string> pieces;
    SplitText(": ", line, pieces);
    std::string uptime = pieces.back();
    ReplaceAll(uptime, " days ", "d ");
    receiver.Uptime = std::move(uptime);
  }
  if (line.find("F/W VERSION") != std::string::npos) {
    receiver.SoftwareVersion += "  (" + FirstMatch(line, kFirmwarePattern) + ")";
  }
}

void ProbeFeederPage(const FeederProbeParts& parts, const std::string& sender,
                     ProbeCancel* cancel) {
  if (!parts.enabled.load()) {
    return;
  }
  DeviceRecord receiver;
  bool statusAccepted = false;
  std::optional<std::string> failure;
  try {
    if (!IsDottedIPv4(sender)) {
      failure = "not a numeric IPv4 address";
    } else {
      httplib::Client client(sender, parts.httpPort.load());
      client.set_connection_timeout(kConnectTimeout);
      client.set_read_timeout(kStatusReadTimeout);
      client.set_follow_location(false);
      if (cancel != nullptr) {
        client.set_socket_options([cancel](socket_t socket) { cancel->Watch(socket); });
      }
      failure = ProbePages(client, sender, receiver, statusAccepted, cancel);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    LogEvent(LogLevel::Error, "DecodeF", sender + ": " + *failure);
  }
  // A feeder whose index page failed is still recorded with what was found before.
  if (statusAccepted) {
    try {
      parts.registry.MergeReceiver(std::move(receiver));
    } catch (const std::exception& e) {
      LogEvent(LogLevel::Error, "DecodeF", sender + ": " + e.what());
    }
  }
}

}  // namespace lanspotter
