#pragma once

#include <iosfwd>

#include "cli/scan_options.h"
#include "discovery/discovery_engine.h"

namespace lanspotter::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitPortUnavailable = 1;
inline constexpr int kExitUsage = 2;

// Runs one scan as the options say and prints the devices to `out`; errors go to `err`.
int RunScan(DiscoveryEngine& engine, const ScanOptions& options, std::ostream& out,
            std::ostream& err);

}  // namespace lanspotter::cli
