#pragma once

#include <iosfwd>
#include <memory>
#include <optional>

#include "agent/fleet_state.h"
#include "agent/live_page.h"
#include "agent/metrics_server.h"
#include "agent/mqtt_agent.h"
#include "cli/scan_options.h"
#include "cli/scan_session.h"
#include "fleet/alert_sender.h"
#include "fleet/fleet_events.h"

namespace lanspotter::cli {

// The agent's parts of a watch: the fleet view on the registry's change feed, the fleet's events
// (silent after the --down-after grace, back, ...), and the exporters and the alerts that read
// them. Without --metrics, --mqtt and --notify-url it does nothing.
class AgentFeed {
 public:
  // `session` must outlive the feed: the exporters read its registry and counters. With
  // --metrics or --mqtt, the registry keeps silent devices for the --forget time.
  AgentFeed(const ScanOptions& options, ScanSession& session);
  ~AgentFeed();
  AgentFeed(const AgentFeed&) = delete;
  AgentFeed& operator=(const AgentFeed&) = delete;

  // Starts the exporters; false after one line on `err`.
  bool Start(std::ostream& err);
  // One step of the watch loop: takes the registry's changes and publishes them.
  void Step();

  const agent::FleetView* Fleet() const { return fleet_.get(); }

 private:
  const ScanOptions& options_;
  ScanSession& session_;
  std::unique_ptr<agent::FleetView> fleet_;
  // The events for Home Assistant's availability and the alerts, from a feed of their own.
  std::optional<FleetEventTracker> tracker_;
  std::optional<SubscriberId> trackerFeed_;
  std::unique_ptr<AlertSender> alerts_;
  // Before the server, which serves it and stops first.
  std::unique_ptr<agent::LivePage> page_;
  std::optional<agent::MetricsServer> metrics_;
  std::unique_ptr<agent::MqttAgent> mqtt_;
};

}  // namespace lanspotter::cli
