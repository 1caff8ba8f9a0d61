#include "cli/update_command.h"

#include <optional>
#include <ostream>

#include "cli/log_output.h"
#include "cli/scanner.h"
#include "diag/program_version.h"
#include "update/update_check.h"
#include "util/terminal_text.h"
#include "util/web_address.h"

namespace lanspotter::cli {

int RunUpdateCommand(const ScanOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<LogToStream> log;
  if (options.log) {
    log.emplace(err);
  }
  // The scanner has no debug console to unlock.
  const UpdateCheckResult result = RunUpdateCheck(ProgramVersionInfo().ProgramVersion, 0);
  log.reset();
  if (!result.Ran) {
    err << "lanspotter-scan: update check failed: the program's version is unknown, so there is "
           "nothing to compare\n";
    return kExitCheckFailed;
  }
  if (!result.Failure.empty()) {
    err << "lanspotter-scan: update check failed: " << TerminalText(result.Failure) << "\n";
    return kExitCheckFailed;
  }
  if (result.BadgeVisible) {
    out << "new version " << TerminalText(result.Version) << " available";
    // The window opens nothing else either.
    if (IsWebAddress(result.DownloadURL)) {
      out << ": " << TerminalText(result.DownloadURL);
    }
    out << "\n";
    return kExitNewVersion;
  }
  out << "no new version found\n";
  return kExitOk;
}

}  // namespace lanspotter::cli
