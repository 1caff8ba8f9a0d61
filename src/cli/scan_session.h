#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "cli/listener_activity.h"
#include "cli/log_output.h"
#include "cli/scan_options.h"
#include "discovery/discovery_engine.h"

namespace lanspotter::cli {

// What a scan and a watch share: the log on standard error with --log, the start-up entries,
// feeder discovery, and the engine's endpoint and detection cycle, with the interfaces file
// merged right after the first rescan so that the first PINGs reach its targets already.
class ScanSession {
 public:
  // `engine` must outlive the session.
  ScanSession(DiscoveryEngine& engine, const ScanOptions& options, std::ostream& err);
  ~ScanSession();
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  // Opens the UDP endpoint; false after a message on `err`.
  bool Open();
  // One detection: expiry, the rescan when due, the PINGs.
  void Detect();
  // Asks again after lost replies (DiscoveryEngine::RecoverLost).
  bool RecoverLost() { return engine_.RecoverLost(); }
  // Stops the endpoint and unhooks the log; the registry stays as it is.
  void Stop();

  const ListenerActivity& Activity() const { return activity_; }
  // The endpoint's counters; any thread.
  std::uint64_t PingsSent() const { return engine_.Endpoint().SentDatagrams(); }
  std::uint64_t DatagramsLost() const { return engine_.Endpoint().LostDatagrams(); }
  DiscoveryEngine& Engine() { return engine_; }
  const DiscoveryEngine& Engine() const { return engine_; }

 private:
  DiscoveryEngine& engine_;
  const ScanOptions& options_;
  std::ostream& err_;
  std::optional<LogToStream> log_;
  ListenerActivity activity_;
  bool interfacesRead_ = false;
};

}  // namespace lanspotter::cli
