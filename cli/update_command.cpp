#include "cli/update_command.h"

#include <ostream>

#include "cli/scanner.h"
#include "diag/event_log.h"
#include "diag/program_version.h"
#include "diag/update_check.h"

namespace lanspotter::cli {

int RunUpdateCommand(const ScanOptions& options, std::ostream& out, std::ostream& err) {
  if (options.log) {
    EventLog().SetObserver([&err](const std::string& line, std::size_t, bool) {
      err << line << '\n' << std::flush;
    });
  }
  // The scanner has no debug console to unlock.
  const UpdateCheckResult result = RunUpdateCheck(ProgramVersionInfo().ProgramVersion, 0);
  EventLog().SetObserver({});
  if (!result.Ran) {
    err << "lanspotter-scan: the program's version is unknown, so there is nothing to compare\n";
    return kExitOk;
  }
  if (result.BadgeVisible) {
    out << "new version " << result.Version << " available: " << result.DownloadURL << "\n";
    return kExitNewVersion;
  }
  out << "no new version found\n";
  return kExitOk;
}

}  // namespace lanspotter::cli
