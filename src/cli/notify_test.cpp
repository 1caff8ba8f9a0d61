#include "cli/notify_test.h"

#include <chrono>
#include <ostream>

#include "agent/fleet_state.h"
#include "cli/scanner.h"
#include "cli/update_command.h"
#include "fleet/alert_post.h"
#include "net/interfaces.h"
#include "util/terminal_text.h"

namespace lanspotter::cli {

namespace {

constexpr std::chrono::milliseconds kTimeout{10000};

}  // namespace

int RunNotifyTest(const ScanOptions& options, std::ostream& out, std::ostream& err) {
  const AlertTargetParse parsed = ParseAlertTarget(*options.notifyUrl);
  const AlertTarget& target = *parsed.target;
  const std::string body = TestAlertBody(options.notifyFormat, agent::UnixSeconds(), MachineName());
  const AlertAnswer answer = PostAlert(target, body, options.notifyFormat, kTimeout);
  if (!answer.answered) {
    err << "lanspotter-scan: no answer to the test alert: " << TerminalText(answer.error) << "\n";
    return kExitCheckFailed;
  }
  out << target.Where() << " answered HTTP " << answer.status;
  if (!answer.reason.empty()) {
    out << " " << TerminalText(answer.reason);
  }
  out << "\n";
  if (!answer.body.empty()) {
    out << TerminalText(answer.body, LineBreaks::Keep);
    if (answer.body.back() != '\n') {
      out << "\n";
    }
  }
  return answer.Ok() ? kExitOk : kExitCheckFailed;
}

}  // namespace lanspotter::cli
