#include "cli/agent_feed.h"

#include <ostream>

#include "agent/metrics_text.h"
#include "cli/log_output.h"
#include "diag/build_settings.h"
#include "diag/event_log.h"
#include "diag/program_version.h"
#include "discovery/receiver.h"

namespace lanspotter::cli {

AgentFeed::AgentFeed(const ScanOptions& options, ScanSession& session)
    : options_(options), session_(session) {
  if (!options.metrics && !options.mqtt && !options.notifyUrl) {
    return;
  }
  // Silent devices are kept, so that one that answers again is back, not new.
  session.Engine().SetSilentDevices(
      SilentDevices::KeepFor(static_cast<std::int32_t>(options.forgetHours) * 3600));
  fleet_ = std::make_unique<agent::FleetView>(session.Engine().Registry(), options.downAfter);
  if (options.mqtt || options.notifyUrl) {
    tracker_.emplace(options.downAfter);
    trackerFeed_ = session.Engine().Registry().Subscribe(kTrackerInterest);
  }
}

AgentFeed::~AgentFeed() {
  if (trackerFeed_) {
    session_.Engine().Registry().Unsubscribe(*trackerFeed_);
  }
}

bool AgentFeed::Start(std::ostream& err) {
  if (options_.metrics) {
    const agent::FleetView& fleet = *fleet_;
    const ScanSession& session = session_;
    page_ = std::make_unique<agent::LivePage>(fleet);
    agent::LivePage& page = *page_;
    metrics_.emplace(
        [&fleet, &session] {
          return agent::MetricsText(
              fleet.Devices(agent::UnixSeconds()),
              agent::AgentCounters{session.PingsSent(), session.DatagramsLost()},
              ProgramVersionInfo().ProgramVersion, PlatformName);
        },
        [&fleet] { return agent::TargetsJson(fleet.Devices(agent::UnixSeconds())); },
        agent::HttpLimits{},
        [&page](const agent::HttpRequest& request, std::string_view path) {
          return page.Answer(request, path);
        });
    std::string error;
    if (!metrics_->Start(*options_.metrics, error, options_.webSecurity)) {
      err << JournalErrorPrefix() << "lanspotter-scan: " << error << "\n";
      return false;
    }
  }
  if (options_.mqtt) {
    std::string error;
    mqtt_ = agent::StartMqttAgent(*options_.mqtt, options_.mqttCaFile.value_or(""),
                                  options_.haDiscovery, error);
    if (!mqtt_) {
      err << JournalErrorPrefix() << "lanspotter-scan: " << error << "\n";
      return false;
    }
  }
  if (options_.notifyUrl) {
    AlertSettings settings;
    settings.target = *ParseAlertTarget(*options_.notifyUrl).target;
    settings.format = options_.notifyFormat;
    settings.kinds = options_.notifyOn;
    LogEvent(LogLevel::Info, "Alerts", "alerts go to " + settings.target.Where());
    alerts_ = std::make_unique<AlertSender>(std::move(settings));
  }
  return true;
}

void AgentFeed::Step() {
  if (!fleet_) {
    return;
  }
  const std::int64_t now = agent::UnixSeconds();
  const DeviceChangeBatch changes = fleet_->Update(now);
  std::vector<FleetEvent> events;
  if (tracker_) {
    // On the registry's UTC clock, which stamps the answers the tracker compares with.
    events = tracker_->Apply(session_.Engine().Registry().TakeChanges(*trackerFeed_),
                             session_.Engine().UtcSeconds());
  }
  if (page_) {
    page_->Step(changes, now);
  }
  if (mqtt_) {
    mqtt_->Publish(changes, *fleet_, now, events);
  }
  if (alerts_) {
    alerts_->Send(events);
  }
}

}  // namespace lanspotter::cli
