#include "cli/scanner.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "cli/device_output.h"
#include "cli/scan_schedule.h"
#include "cli/scan_session.h"
#include "discovery/detection.h"
#include "discovery/feeder_probe_worker.h"
#include "discovery/receiver.h"

namespace lanspotter::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How often a scan looks again while the listener is busy with a datagram, and at the longest
// between two looks for lost replies.
constexpr auto kBusyPoll = std::chrono::milliseconds(20);

std::string Render(const ScanOptions& options, const std::vector<DeviceRecord>& devices) {
  switch (options.format) {
    case OutputFormat::Csv:
      return FormatCsv(devices);
    case OutputFormat::Json:
      return FormatJson(devices);
    case OutputFormat::Table:
      break;
  }
  return FormatTable(devices);
}

}  // namespace

int RunScan(DiscoveryEngine& engine, const ScanOptions& options, std::ostream& out,
            std::ostream& err) {
  ScanSession session(engine, options, err);
  if (!session.Open()) {
    return kExitPortUnavailable;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(options.seconds);
  const auto settle = std::chrono::milliseconds(options.settleMs);
  const auto interval = std::chrono::seconds(kDetectionIntervalSeconds);
  session.Detect();
  auto lastRound = Clock::now();
  // The quiet is counted from the latest PINGs, a repeat after lost replies included; the next
  // detection from the last one.
  auto lastPings = lastRound;
  for (;;) {
    // While a pass asks after lost replies, its PINGs keep going out: the quiet waits for it.
    if (Clock::now() < deadline && session.RecoverLost()) {
      lastPings = Clock::now();
    }
    const ScanStep step = NextScanStep(Clock::now(), deadline, lastRound + interval,
                                       session.Activity().QuietAt(lastPings, settle), kBusyPoll);
    if (step.kind == ScanStep::Kind::Ping) {
      session.Detect();
      lastRound = Clock::now();
      lastPings = lastRound;
    } else if (step.kind == ScanStep::Kind::Wait) {
      std::this_thread::sleep_until(std::min(step.until, Clock::now() + kBusyPoll));
    } else {
      // A feeder whose sign came in is listed only once its probe has ended, so the probes
      // still queued or running are awaited, within the scan's upper bound.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() > 0) {
        engine.FeederProbes().WaitIdle(left);
      }
      break;
    }
  }
  session.Stop();
  out << Render(options, engine.Registry().Snapshot()) << std::flush;
  // Said with or without the log: a list that misses devices must not look complete.
  if (const std::uint64_t lost = engine.LostNotRecovered(); lost > 0) {
    err << LostRepliesText(lost) << "\n" << std::flush;
  }
  return kExitOk;
}

}  // namespace lanspotter::cli
