#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <optional>

#include "agent/fleet_state.h"
#include "agent/metrics_server.h"
#include "agent/mqtt_agent.h"
#include "cli/scan_options.h"
#include "cli/scan_session.h"

namespace lanspotter::cli {

// The agent's parts of a watch: the fleet state, fed from the registry, and the exporters that
// read it. Without --metrics and --mqtt it does nothing.
class AgentFeed {
 public:
  // `session` must outlive the feed: the exporters read its counters.
  AgentFeed(const ScanOptions& options, const ScanSession& session);

  // Starts the exporters; false after one line on `err`.
  bool Start(std::ostream& err);
  // One step of the watch loop: hands the registry to the fleet state, at most once a second.
  void Step();

  const agent::FleetState& Fleet() const { return fleet_; }

 private:
  using Clock = std::chrono::steady_clock;

  const ScanOptions& options_;
  const ScanSession& session_;
  agent::FleetState fleet_;
  agent::MetricsServer metrics_;
  std::unique_ptr<agent::MqttAgent> mqtt_;
  std::optional<Clock::time_point> lastStep_;
};

}  // namespace lanspotter::cli
