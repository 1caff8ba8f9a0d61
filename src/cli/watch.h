#pragma once

#include <iosfwd>

#include "cli/scan_options.h"
#include "discovery/discovery_engine.h"

namespace lanspotter::cli {

// Runs the detection cycle as the window does until SIGINT or SIGTERM and prints each change
// of the registry to `out` as it happens. Returns the exit status: 0 when stopped by a signal.
int RunWatch(DiscoveryEngine& engine, const ScanOptions& options, std::ostream& out,
             std::ostream& err);

}  // namespace lanspotter::cli
