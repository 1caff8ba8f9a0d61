#pragma once

#include <iosfwd>

#include "cli/scan_options.h"

namespace lanspotter::cli {

// --history FILE without --watch: prints the file's events that --since and --device ask for,
// oldest first, in the chosen format. Returns the exit status: 1 when the file cannot be read.
int RunHistory(const ScanOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lanspotter::cli
