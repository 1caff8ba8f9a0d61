#pragma once

#include <iosfwd>

#include "cli/scan_options.h"

namespace lanspotter::cli {

// Exit status of --check-update when the service names another version.
inline constexpr int kExitNewVersion = 3;

// Runs one update check instead of a scan and prints what it found to `out`.
int RunUpdateCommand(const ScanOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lanspotter::cli
