#pragma once

#include <iosfwd>

#include "cli/scan_options.h"

namespace lanspotter::cli {

// Sends one test event to --notify-url and prints the receiver's answer to `out`, or to `err`
// in one line why there was none. Exit status 0 on a 2xx answer, kExitCheckFailed otherwise.
int RunNotifyTest(const ScanOptions& options, std::ostream& out, std::ostream& err);

}  // namespace lanspotter::cli
