#include "cli/history_command.h"

#include <ostream>

#include "cli/history_output.h"
#include "cli/scanner.h"
#include "diag/local_time.h"
#include "fleet/history_store.h"

namespace lanspotter::cli {

int RunHistory(const ScanOptions& options, std::ostream& out, std::ostream& err) {
  std::string error;
  const auto store = HistoryStore::OpenForReading(*options.history, error);
  HistoryQuery query;
  query.since = options.since ? options.since->From(UtcClockSeconds()) : 0;
  query.device = options.historyDevice;
  const auto events = store ? store->Events(query, error) : std::nullopt;
  if (!events) {
    err << "lanspotter-scan: history " << *options.history << ": " << error << "\n";
    return kExitPortUnavailable;
  }
  out << FormatHistoryHeader(options.format);
  for (const FleetEvent& event : *events) {
    out << FormatHistoryLine(options.format, event);
  }
  out << std::flush;
  return kExitOk;
}

}  // namespace lanspotter::cli
