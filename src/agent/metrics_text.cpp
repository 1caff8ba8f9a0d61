#include "agent/metrics_text.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "util/text.h"

namespace lanspotter::agent {

namespace {

struct Family {
  std::string_view name;
  std::string_view type;
  std::string_view help;
};

void Head(std::string& out, const Family& family) {
  out.append("# HELP ").append(family.name).append(" ").append(family.help).append("\n");
  out.append("# TYPE ").append(family.name).append(" ").append(family.type).append("\n");
}

void AppendNumber(std::string& out, double value) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), ec == std::errc() ? end : buffer.data());
}

void AppendNumber(std::string& out, std::int64_t value) {
  out.append(std::to_string(value));
}

// `name{ip="..."} value`
template <typename Number>
void IpSample(std::string& out, std::string_view name, const FleetDevice& device, Number value) {
  out.append(name).append("{ip=\"").append(LabelValue(device.record.IPAddress)).append("\"} ");
  AppendNumber(out, value);
  out.push_back('\n');
}

constexpr Family kUp{"lanspotter_device_up", "gauge",
                     "Whether the device answered within the --down-after time (default 21 "
                     "seconds) (1) or not (0)."};
constexpr Family kInfo{"lanspotter_device_info", "gauge",
                       "The texts the device reports, as labels; always 1."};
constexpr Family kUptime{"lanspotter_device_uptime_seconds", "gauge",
                         "The uptime the device reports, in seconds."};
constexpr Family kTemperature{"lanspotter_device_temperature_celsius", "gauge",
                              "The temperature the device reports, in degrees Celsius."};
constexpr Family kLastSeen{"lanspotter_device_last_seen_timestamp_seconds", "gauge",
                           "When the device last answered, in seconds since the Unix epoch."};
constexpr Family kDevices{"lanspotter_devices", "gauge", "Devices answering now."};
constexpr Family kPings{"lanspotter_pings_sent_total", "counter", "Discovery datagrams sent."};
constexpr Family kLost{"lanspotter_datagrams_lost_total", "counter",
                       "Datagrams received but lost before they could be handled."};
constexpr Family kAlertsSent{"lanspotter_alerts_sent_total", "counter",
                             "Alert events the receiver took (HTTP 2xx)."};
constexpr Family kAlertRequests{"lanspotter_alert_requests_total", "counter",
                                "Alert requests sent, retries included."};
constexpr Family kAlertRequestsFailed{
    "lanspotter_alert_requests_failed_total", "counter",
    "Alert requests without an answer or answered with an HTTP status other than 2xx."};
constexpr Family kAlertsDropped{
    "lanspotter_alerts_dropped_total", "counter",
    "Alert events dropped: the oldest while the queue was full (queue_full), or those the "
    "receiver refused with HTTP 4xx (rejected)."};
constexpr Family kBuild{"lanspotter_build_info", "gauge",
                        "The agent's version and platform, as labels; always 1."};

}  // namespace

std::string LabelValue(std::string_view bytes) {
  const std::string text = ValidUtf8(bytes);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\\') {
      out.append("\\\\");
    } else if (c == '"') {
      out.append("\\\"");
    } else if (c == '\n') {
      out.append("\\n");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string MetricsText(const std::vector<FleetDevice>& devices, const AgentCounters& counters,
                        std::string_view buildVersion, std::string_view platform) {
  std::string out;
  out.reserve(512 + devices.size() * 512);
  std::int64_t up = 0;
  Head(out, kUp);
  for (const FleetDevice& device : devices) {
    IpSample(out, kUp.name, device, std::int64_t{device.up ? 1 : 0});
    up += device.up ? 1 : 0;
  }
  Head(out, kInfo);
  for (const FleetDevice& device : devices) {
    const DeviceRecord& r = device.record;
    out.append(kInfo.name)
        .append("{ip=\"")
        .append(LabelValue(r.IPAddress))
        .append("\",mac=\"")
        .append(LabelValue(r.MACAddress))
        .append("\",hostname=\"")
        .append(LabelValue(r.Hostname))
        .append("\",device_type=\"")
        .append(LabelValue(r.DeviceType))
        .append("\",version=\"")
        .append(LabelValue(r.SoftwareVersion))
        .append("\"} 1\n");
  }
  Head(out, kUptime);
  for (const FleetDevice& device : devices) {
    if (const auto seconds = device.record.Values.UptimeSeconds()) {
      IpSample(out, kUptime.name, device, *seconds);
    }
  }
  Head(out, kTemperature);
  for (const FleetDevice& device : devices) {
    if (const auto celsius = device.record.Values.TemperatureCelsius()) {
      IpSample(out, kTemperature.name, device, *celsius);
    }
  }
  Head(out, kLastSeen);
  for (const FleetDevice& device : devices) {
    IpSample(out, kLastSeen.name, device, device.lastSeen);
  }
  Head(out, kDevices);
  out.append(kDevices.name).append(" ").append(std::to_string(up)).append("\n");
  Head(out, kPings);
  out.append(kPings.name).append(" ").append(std::to_string(counters.pingsSent)).append("\n");
  Head(out, kLost);
  out.append(kLost.name).append(" ").append(std::to_string(counters.datagramsLost)).append("\n");
  if (const auto& alerts = counters.alerts) {
    const auto sample = [&out](const Family& family, std::uint64_t value) {
      Head(out, family);
      out.append(family.name).append(" ").append(std::to_string(value)).append("\n");
    };
    sample(kAlertsSent, alerts->eventsSent);
    sample(kAlertRequests, alerts->requests);
    sample(kAlertRequestsFailed, alerts->failedRequests);
    Head(out, kAlertsDropped);
    out.append(kAlertsDropped.name)
        .append("{reason=\"queue_full\"} ")
        .append(std::to_string(alerts->dropped))
        .append("\n");
    out.append(kAlertsDropped.name)
        .append("{reason=\"rejected\"} ")
        .append(std::to_string(alerts->refused))
        .append("\n");
  }
  Head(out, kBuild);
  out.append(kBuild.name)
      .append("{version=\"")
      .append(LabelValue(buildVersion))
      .append("\",platform=\"")
      .append(LabelValue(platform))
      .append("\"} 1\n");
  return out;
}

std::string TargetsJson(const std::vector<FleetDevice>& devices) {
  auto groups = nlohmann::json::array();
  for (const FleetDevice& device : devices) {
    if (!device.up) {
      continue;
    }
    const DeviceRecord& r = device.record;
    groups.push_back({{"targets", nlohmann::json::array({ValidUtf8(r.IPAddress) + ":80"})},
                      {"labels",
                       {{"__meta_lanspotter_device_type", ValidUtf8(r.DeviceType)},
                        {"__meta_lanspotter_hostname", ValidUtf8(r.Hostname)},
                        {"__meta_lanspotter_mac", ValidUtf8(r.MACAddress)},
                        {"__meta_lanspotter_version", ValidUtf8(r.SoftwareVersion)}}}});
  }
  return groups.dump();
}

}  // namespace lanspotter::agent
