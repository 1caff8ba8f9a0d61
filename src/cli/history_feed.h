#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "cli/scan_options.h"
#include "cli/scan_session.h"
#include "fleet/history_recorder.h"

namespace lanspotter::cli {

// A watch's history (--history FILE): silent devices kept as the agent keeps them, so that
// they can be told silent and back, and every change recorded by a HistoryRecorder. A file that
// cannot be written is one line on the error stream, and the watch goes on without history.
class HistoryFeed {
 public:
  HistoryFeed(const ScanOptions& options, ScanSession& session, std::ostream& err);

  // Tells, once, when the history stopped. On the watch loop.
  void Step(std::ostream& err);

 private:
  void Failed(const std::string& error, std::ostream& err) const;

  std::string path_;
  std::unique_ptr<HistoryRecorder> recorder_;
};

}  // namespace lanspotter::cli
