#pragma once

#include <iosfwd>

#include "cli/scan_options.h"

namespace lanspotter::cli {

// Exit status of --check-update when the service names another version.
inline constexpr int kExitNewVersion = 3;
// Exit status of --check-update when it could not tell (no answer, a refused redirect, a
// document without a usable version): "no new version found" would be a guess.
inline constexpr int kExitCheckFailed = 4;

// Runs one update check instead of a scan and prints what it found to `out`, or to `err` in
// one line why it could not tell.
int RunUpdateCommand(const ScanOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lanspotter::cli
