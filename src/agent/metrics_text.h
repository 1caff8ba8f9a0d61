#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/fleet_state.h"
#include "fleet/alert_sender.h"

namespace lanspotter::agent {

// The Content-Type of MetricsText.
inline constexpr std::string_view kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// The agent's own counters, read at the time of a scrape.
struct AgentCounters {
  std::uint64_t pingsSent = 0;
  std::uint64_t datagramsLost = 0;
  // The alert sender's, when the agent sends alerts.
  std::optional<AlertCounters> alerts = std::nullopt;
};

// A label value as the text format wants it: valid UTF-8 (bad bytes become U+FFFD) with
// backslash, double quote and line feed escaped.
std::string LabelValue(std::string_view bytes);

// The fleet as Prometheus' text exposition format 0.0.4. `devices` as FleetView::Devices gives
// them; `buildVersion` and `platform` for lanspotter_build_info.
std::string MetricsText(const std::vector<FleetDevice>& devices, const AgentCounters& counters,
                        std::string_view buildVersion, std::string_view platform);

// The answering devices' web pages as Prometheus HTTP service discovery JSON: one target group
// per device, its texts as __meta_lanspotter_* labels.
std::string TargetsJson(const std::vector<FleetDevice>& devices);

}  // namespace lanspotter::agent
