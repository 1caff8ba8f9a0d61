#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "cli/listener_activity.h"
#include "cli/log_output.h"
#include "cli/scan_options.h"
#include "discovery/detection.h"
#include "discovery/udp_endpoint.h"

namespace lanspotter::cli {

// What a scan and a watch share: the log on standard error with --log, the start-up entries,
// feeder discovery, the endpoint, and the detection cycle, with the interfaces file merged right
// after the first rescan so that the first PINGs reach its targets already.
class ScanSession {
 public:
  ScanSession(const ScanOptions& options, std::ostream& err);
  ~ScanSession();
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  // Opens the UDP endpoint; false after a message on `err`.
  bool Open();
  // One detection: expiry, the rescan when due, the PINGs.
  void Detect();
  // One more PING round after lost replies (DetectionCycle::RepeatIfLost).
  bool RepeatIfLost() { return detection_.RepeatIfLost(endpoint_); }
  // Stops the endpoint and unhooks the log; the registry stays as it is.
  void Stop();

  const ListenerActivity& Activity() const { return activity_; }
  // The endpoint's counters; any thread.
  std::uint64_t PingsSent() const { return endpoint_.SentDatagrams(); }
  std::uint64_t DatagramsLost() const { return endpoint_.LostDatagrams(); }

 private:
  const ScanOptions& options_;
  std::ostream& err_;
  std::optional<LogToStream> log_;
  ListenerActivity activity_;
  UdpEndpoint endpoint_;
  DetectionCycle detection_;
  bool interfacesRead_ = false;
};

}  // namespace lanspotter::cli
