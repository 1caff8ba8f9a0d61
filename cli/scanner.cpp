#include "cli/scanner.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "cli/device_output.h"
#include "config/config_dir.h"
#include "config/interfaces_file.h"
#include "diag/event_log.h"
#include "diag/startup_log.h"
#include "discovery/detection.h"
#include "discovery/protocol.h"
#include "discovery/receiver.h"
#include "net/broadcast_targets.h"

namespace lanspotter::cli {

namespace {

std::string InterfacesPath(const ScanOptions& options) {
  if (options.interfacesFile) {
    return *options.interfacesFile;
  }
  return JoinPath(ConfigDirectories().ConfigDir, std::string(kInterfacesFileName));
}

std::string Render(const ScanOptions& options, const std::vector<TReceiver>& devices) {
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

int RunScan(const ScanOptions& options, std::ostream& out, std::ostream& err) {
  if (options.log) {
    EventLog().SetObserver([&err](const std::string& line, std::size_t, bool) {
      err << line << '\n' << std::flush;
    });
  }
  LogStartupFacts(ConfigDirectories().ConfigDir);
  if (options.fr24) {
    ToggleFr24();
  }

  UdpEndpoint endpoint(ReceiverPort);
  std::string openError;
  if (!OpenUdpEndpoint(endpoint, [&](const std::string& message) { openError = message; })) {
    err << "lanspotter-scan: cannot open UDP port " << ReceiverPort << ": " << openError
        << " (is LanSpotter or another scan already running, or does a firewall block it?)\n";
    EventLog().SetObserver({});
    return kExitPortUnavailable;
  }

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(options.seconds);
  const std::string interfacesPath = InterfacesPath(options);
  DetectionCycle detection;
  bool interfacesRead = false;
  for (;;) {
    detection.Run(endpoint, [&] {
      // The user's extra targets join right after the first rescan, so the first PINGs reach
      // them already.
      if (!interfacesRead) {
        ReadInterfacesFile(interfacesPath, SubnetBroadIPs());
        interfacesRead = true;
      }
    });
    const auto next = Clock::now() + std::chrono::seconds(kDetectionIntervalSeconds);
    if (next >= deadline) {
      std::this_thread::sleep_until(deadline);
      break;
    }
    std::this_thread::sleep_until(next);
  }
  endpoint.Stop();
  EventLog().SetObserver({});
  out << Render(options, Receivers().Snapshot()) << std::flush;
  return kExitOk;
}

}  // namespace lanspotter::cli
