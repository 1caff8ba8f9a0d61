#include "cli/scan_session.h"

#include <ostream>

#include "config/config_dir.h"
#include "config/interfaces_file.h"
#include "diag/event_log.h"
#include "diag/startup_log.h"

namespace lanspotter::cli {

namespace {

std::string InterfacesPath(const ScanOptions& options) {
  if (options.interfacesFile) {
    return *options.interfacesFile;
  }
  return JoinPath(ConfigDirectories().ConfigDir, std::string(kInterfacesFileName));
}

}  // namespace

ScanSession::ScanSession(DiscoveryEngine& engine, const ScanOptions& options, std::ostream& err)
    : engine_(engine), options_(options), err_(err) {
  if (options_.log) {
    log_.emplace(err);
  }
  LogStartupFacts(ConfigDirectories().ConfigDir);
  if (options_.fr24) {
    engine_.ToggleFeeders();
  }
}

ScanSession::~ScanSession() {
  Stop();
}

bool ScanSession::Open() {
  // The listener's activity is taken around the program's read handler.
  return engine_.Open(
      [this](const std::string& message) {
        // The log's writer thread shares the stream: it writes what it has and ends first.
        log_.reset();
        err_ << JournalErrorPrefix() << "lanspotter-scan: cannot open UDP port " << ReceiverPort
             << ": " << message
             << " (is LanSpotter or another scan already running, or does a firewall block it?)\n";
      },
      [this](const std::string& sender, std::string_view bytes) {
        activity_.Begin();
        engine_.HandleDatagram(sender, bytes);
        activity_.End();
      });
}

void ScanSession::Detect() {
  engine_.Detect([this] {
    if (!interfacesRead_) {
      ReadInterfacesFile(InterfacesPath(options_), engine_.Targets());
      interfacesRead_ = true;
    }
  });
}

void ScanSession::Stop() {
  engine_.Stop();
  // Only now: the listener logs until it has ended.
  log_.reset();
}

}  // namespace lanspotter::cli
