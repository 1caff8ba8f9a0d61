#include "fleet/history_store.h"

namespace lanspotter {

namespace {

constexpr const char* kNoHistory = "this build has no history (it comes without SQLite)";

}  // namespace

std::unique_ptr<HistoryStore> HistoryStore::OpenForWriting(const std::string&, int,
                                                           std::string& error) {
  error = kNoHistory;
  return nullptr;
}

std::unique_ptr<HistoryStore> HistoryStore::OpenForReading(const std::string&, std::string& error) {
  error = kNoHistory;
  return nullptr;
}

bool HistoryStore::Available() {
  return false;
}

}  // namespace lanspotter
