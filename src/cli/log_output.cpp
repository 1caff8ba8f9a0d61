#include "cli/log_output.h"

#include <ostream>
#include <string>

#include "diag/event_log.h"
#include "util/terminal_text.h"

namespace lanspotter::cli {

LogToStream::LogToStream(std::ostream& err) {
  EventLog().SetObserver([&err](const std::string& line, std::size_t, bool) {
    err << TerminalText(line) << '\n' << std::flush;
  });
}

LogToStream::~LogToStream() {
  EventLog().SetObserver({});
}

}  // namespace lanspotter::cli
