#include "fleet/history_keeper.h"

#include <filesystem>
#include <utility>

#include "config/config_dir.h"

namespace lanspotter {

std::string WindowHistoryPath() {
  return JoinPath(StateDirectory(), "history.db");
}

std::unique_ptr<HistoryStore> OpenWindowHistory(const std::string& path, std::string& error) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (!folder.empty() && !MakePrivateDirs(folder, error)) {
    return nullptr;
  }
  return HistoryStore::OpenForWriting(path, kDefaultKeepDays, error);
}

HistoryKeeper::HistoryKeeper(DeviceRegistry& registry, std::string path, SecondsClock utcClock)
    : registry_(registry), path_(std::move(path)), utcClock_(std::move(utcClock)) {}

void HistoryKeeper::Keep(bool on) {
  if (!on) {
    recorder_.reset();
  } else if (recorder_ == nullptr) {
    recorder_ = std::make_unique<HistoryRecorder>(
        registry_, [path = path_](std::string& error) { return OpenWindowHistory(path, error); },
        kDefaultDownAfterSeconds, utcClock_, kKeepSilentLimit);
  }
}

std::string HistoryKeeper::TakeError() {
  if (recorder_ == nullptr) {
    return {};
  }
  const std::string error = recorder_->TakeError();
  if (error.empty()) {
    return {};
  }
  recorder_.reset();
  return "history " + path_ + ": " + error + "; discovery goes on without history";
}

}  // namespace lanspotter
