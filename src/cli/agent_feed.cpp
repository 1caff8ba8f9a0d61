#include "cli/agent_feed.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "agent/device_api.h"
#include "agent/metrics_text.h"
#include "cli/history_output.h"
#include "cli/log_output.h"
#include "diag/build_settings.h"
#include "diag/event_log.h"
#include "diag/program_version.h"
#include "discovery/receiver.h"
#include "fleet/presence_strip.h"

namespace lanspotter::cli {

namespace {

// The device pages show a week of a device's events, the newest of them at most.
constexpr std::int64_t kPageHistorySeconds = 7 * 24 * 3600;
constexpr std::size_t kPageHistoryEvents = 1000;

// The live page's reader of the history file that this agent writes: a device's events of the
// last week and its seven-day strip, an hour a letter ("strip", from "strip_start" in Unix
// seconds). The file is opened on the first request and kept, on the server's thread alone.
agent::LivePage::HistoryReader HistoryReader(const std::string& path) {
  auto store = std::make_shared<std::unique_ptr<HistoryStore>>();
  return [path, store](const std::string& address) -> std::optional<std::string> {
    std::string error;
    if (!*store) {
      *store = HistoryStore::OpenForReading(path, error);
    }
    const std::int64_t now = agent::UnixSeconds();
    const std::int64_t since = now - kPageHistorySeconds;
    // The week's events, and the one before them that tells how the device stood at its start.
    auto events = *store ? (*store)->NewestEventBefore(address, since, error) : std::nullopt;
    const auto week = events ? (*store)->Events({since, address}, error) : std::nullopt;
    if (!week) {
      // Opened again with the next request: the file may have come meanwhile.
      store->reset();
      return std::nullopt;
    }
    const std::size_t before = events->size();
    events->insert(events->end(), week->begin(), week->end());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    const std::size_t first = std::max(
        before, events->size() > kPageHistoryEvents ? events->size() - kPageHistoryEvents : 0);
    for (std::size_t i = first; i < events->size(); ++i) {
      list.push_back(HistoryEventJson((*events)[i]));
    }
    return agent::JsonText(
        nlohmann::ordered_json{{"events", std::move(list)},
                               {"strip", PresenceLetters(PresenceStrip(*events, now))},
                               {"strip_start", PresenceStripStart(now)}});
  };
}

}  // namespace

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
  // Before the metrics server, which reads its counters.
  if (options_.notifyUrl) {
    AlertSettings settings;
    settings.target = *ParseAlertTarget(*options_.notifyUrl).target;
    settings.format = options_.notifyFormat;
    settings.kinds = options_.notifyOn;
    LogEvent(LogLevel::Info, "Alerts", "alerts go to " + settings.target.Where());
    alerts_ = std::make_unique<AlertSender>(std::move(settings));
  }
  if (options_.metrics) {
    const agent::FleetView& fleet = *fleet_;
    const ScanSession& session = session_;
    page_ = std::make_unique<agent::LivePage>(fleet);
    agent::LivePage& page = *page_;
    if (options_.history && HistoryStore::Available()) {
      page.SetHistoryReader(HistoryReader(*options_.history));
    }
    const AlertSender* alerts = alerts_.get();
    metrics_.emplace(
        [&fleet, &session, alerts] {
          agent::AgentCounters counters{session.PingsSent(), session.DatagramsLost()};
          if (alerts != nullptr) {
            counters.alerts = alerts->Counters();
          }
          return agent::MetricsText(fleet.Devices(agent::UnixSeconds()), counters,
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
