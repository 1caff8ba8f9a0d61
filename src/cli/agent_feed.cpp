#include "cli/agent_feed.h"

#include <ostream>

#include "cli/log_output.h"
#include "discovery/receiver.h"

namespace lanspotter::cli {

namespace {

// The registry is copied this often: an answer shows within a second, and a large registry
// costs the watch loop little.
constexpr std::chrono::seconds kStepInterval(1);

}  // namespace

AgentFeed::AgentFeed(const ScanOptions& options, const ScanSession& session)
    : options_(options),
      session_(session),
      fleet_(std::int64_t{options.forgetHours} * 3600),
      metrics_(fleet_, [&session] {
        return agent::AgentCounters{session.PingsSent(), session.DatagramsLost()};
      }) {}

bool AgentFeed::Start(std::ostream& err) {
  if (options_.metrics) {
    std::string error;
    if (!metrics_.Start(*options_.metrics, error)) {
      err << JournalErrorPrefix() << "lanspotter-scan: " << error << "\n";
      return false;
    }
  }
  if (options_.mqtt) {
    std::string error;
    mqtt_ = agent::StartMqttAgent(*options_.mqtt, options_.mqttCaFile.value_or(""), error);
    if (!mqtt_) {
      err << JournalErrorPrefix() << "lanspotter-scan: " << error << "\n";
      return false;
    }
  }
  return true;
}

void AgentFeed::Step() {
  if (!options_.metrics && !mqtt_) {
    return;
  }
  const auto now = Clock::now();
  if (lastStep_ && now - *lastStep_ < kStepInterval) {
    return;
  }
  lastStep_ = now;
  fleet_.Update(session_.Engine().Registry().Snapshot(), agent::UnixSeconds());
  if (mqtt_) {
    mqtt_->Publish(fleet_);
  }
}

}  // namespace lanspotter::cli
