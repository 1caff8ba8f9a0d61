#include "cli/history_feed.h"

#include <ostream>

#include "cli/log_output.h"

namespace lanspotter::cli {

HistoryFeed::HistoryFeed(const ScanOptions& options, ScanSession& session, std::ostream& err) {
  if (!options.history) {
    return;
  }
  path_ = *options.history;
  std::string error;
  auto store = HistoryStore::OpenForWriting(path_, options.keepDays, error);
  if (!store) {
    Failed(error, err);
    return;
  }
  DiscoveryEngine& engine = session.Engine();
  engine.SetSilentDevices(
      SilentDevices::KeepFor(static_cast<std::int32_t>(options.forgetHours) * 3600));
  recorder_ = std::make_unique<HistoryRecorder>(engine.Registry(), std::move(store),
                                                kDefaultDownAfterSeconds,
                                                [&engine] { return engine.UtcSeconds(); });
}

void HistoryFeed::Step(std::ostream& err) {
  if (!recorder_) {
    return;
  }
  if (const std::string error = recorder_->TakeError(); !error.empty()) {
    Failed(error, err);
  }
}

void HistoryFeed::Failed(const std::string& error, std::ostream& err) const {
  err << JournalErrorPrefix() << "lanspotter-scan: history " << path_ << ": " << error
      << "; discovery goes on without history\n"
      << std::flush;
}

}  // namespace lanspotter::cli
