#include "cli/scan_session.h"

#include <ostream>

#include "config/config_dir.h"
#include "config/interfaces_file.h"
#include "diag/event_log.h"
#include "diag/startup_log.h"
#include "discovery/protocol.h"
#include "net/broadcast_targets.h"

namespace lanspotter::cli {

namespace {

std::string InterfacesPath(const ScanOptions& options) {
  if (options.interfacesFile) {
    return *options.interfacesFile;
  }
  return JoinPath(ConfigDirectories().ConfigDir, std::string(kInterfacesFileName));
}

}  // namespace

ScanSession::ScanSession(const ScanOptions& options, std::ostream& err)
    : options_(options), err_(err), endpoint_(ReceiverPort) {
  if (options_.log) {
    log_.emplace(err);
  }
  LogStartupFacts(ConfigDirectories().ConfigDir);
  if (options_.fr24) {
    ToggleFr24();
  }
}

ScanSession::~ScanSession() {
  Stop();
}

bool ScanSession::Open() {
  // The listener's activity is taken around the program's read handler.
  return OpenUdpEndpoint(
      endpoint_,
      [this](const std::string& message) {
        // The log's writer thread shares the stream: it writes what it has and ends first.
        log_.reset();
        err_ << JournalErrorPrefix() << "lanspotter-scan: cannot open UDP port " << ReceiverPort
             << ": " << message
             << " (is LanSpotter or another scan already running, or does a firewall block it?)\n";
      },
      [this](const std::string& sender, std::string_view bytes) {
        activity_.Begin();
        HandleDatagram(sender, bytes);
        activity_.End();
      });
}

void ScanSession::Detect() {
  detection_.Run(endpoint_, [this] {
    if (!interfacesRead_) {
      ReadInterfacesFile(InterfacesPath(options_), BroadcastTargets());
      interfacesRead_ = true;
    }
  });
}

void ScanSession::Stop() {
  endpoint_.Stop();
  // Only now: the listener logs until it has ended.
  log_.reset();
}

}  // namespace lanspotter::cli
