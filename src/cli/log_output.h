#pragma once

#include <iosfwd>

namespace lanspotter::cli {

// Hooks the event log to `err` for as long as it lives, each line as TerminalText shows it:
// the log carries datagram texts and device fields, which must not act on a terminal.
class LogToStream {
 public:
  explicit LogToStream(std::ostream& err);
  ~LogToStream();
  LogToStream(const LogToStream&) = delete;
  LogToStream& operator=(const LogToStream&) = delete;
};

}  // namespace lanspotter::cli
