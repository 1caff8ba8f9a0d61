#include "cli/watch.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#include "cli/agent_feed.h"
#include "cli/device_output.h"
#include "cli/history_feed.h"
#include "cli/scan_session.h"
#include "cli/scanner.h"
#include "cli/stop_signal.h"
#include "cli/watch_feed.h"
#include "discovery/detection.h"
#include "discovery/device_changes.h"
#include "discovery/discovery_engine.h"

namespace lanspotter::cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How soon a change in the registry, or a stop signal, is seen.
constexpr milliseconds kWatchPoll(100);

}  // namespace

int RunWatch(DiscoveryEngine& engine, const ScanOptions& options, std::ostream& out,
             std::ostream& err) {
  // Caught from before the start, so that a signal during it still ends the watch cleanly.
  StopSignal stop;
  ScanSession session(engine, options, err);
  if (!session.Open()) {
    return kExitPortUnavailable;
  }
  AgentFeed agent(options, session);
  if (!agent.Start(err)) {
    return kExitPortUnavailable;
  }
  HistoryFeed history(options, session, err);
  out << FormatWatchHeader(options.format) << std::flush;
  // Silent devices are kept for the --forget time, so that a device that answers from another
  // address later is told as moved, not as new.
  engine.SetSilentDevices(
      SilentDevices::KeepFor(static_cast<std::int32_t>(options.forgetHours) * 3600));
  // Subscribed before the first detection, so that every reply of it comes through the feed.
  WatchFeed watched(engine.Registry(), options.downAfter);
  // A device that keeps changing is reported once a minute, so that the output stays bounded.
  FlapLimiter limiter;
  const auto start = Clock::now();
  auto nextRound = Clock::now();
  for (;;) {
    if (Clock::now() >= nextRound) {
      session.Detect();
      // As the window's timer: the next detection counts from the end of this one.
      nextRound = Clock::now() + std::chrono::seconds(kDetectionIntervalSeconds);
    }
    session.RecoverLost();
    agent.Step();
    history.Step(err);
    // On the registry's UTC clock, which stamps the answers the move is judged by.
    std::vector<DeviceChange> changes = watched.Step(engine.UtcSeconds());
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    for (const DeviceChange& change : limiter.Pass(std::move(changes), seconds)) {
      out << FormatWatchLine(options.format, change) << std::flush;
    }
    const auto untilRound = std::chrono::ceil<milliseconds>(nextRound - Clock::now());
    if (stop.Wait(std::clamp(untilRound, milliseconds(0), kWatchPoll))) {
      break;
    }
  }
  // The events of the last moment still go to the alerts, whose end delivers what is queued.
  agent.Step();
  return kExitOk;
}

}  // namespace lanspotter::cli
