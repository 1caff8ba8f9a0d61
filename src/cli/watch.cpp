#include "cli/watch.h"

#include <algorithm>
#include <chrono>
#include <ostream>

#include "cli/agent_feed.h"
#include "cli/device_output.h"
#include "cli/scan_session.h"
#include "cli/scanner.h"
#include "cli/stop_signal.h"
#include "discovery/detection.h"
#include "discovery/device_changes.h"
#include "discovery/receiver.h"

namespace lanspotter::cli {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How soon a change in the registry, or a stop signal, is seen.
constexpr milliseconds kWatchPoll(100);

}  // namespace

int RunWatch(const ScanOptions& options, std::ostream& out, std::ostream& err) {
  // Caught from before the start, so that a signal during it still ends the watch cleanly.
  StopSignal stop;
  ScanSession session(options, err);
  if (!session.Open()) {
    return kExitPortUnavailable;
  }
  AgentFeed agent(options, session);
  if (!agent.Start(err)) {
    return kExitPortUnavailable;
  }
  out << FormatWatchHeader(options.format) << std::flush;
  std::vector<DeviceRecord> shown;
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
    session.RepeatIfLost();
    agent.Step();
    std::vector<DeviceChange> changes;
    if (auto records = Receivers().TakeForSync()) {
      changes = DiffDevices(shown, *records);
      shown = std::move(*records);
    }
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
  return kExitOk;
}

}  // namespace lanspotter::cli
