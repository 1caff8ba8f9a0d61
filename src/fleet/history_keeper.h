#pragma once

#include <memory>
#include <string>

#include "discovery/receiver.h"
#include "fleet/history_recorder.h"

namespace lanspotter {

// The window's history file: "history.db" in the state folder (StateDirectory).
std::string WindowHistoryPath();

// Opens `path` for writing, as the window keeps it: the folders above it are made first, open to
// the user only; nullptr with why in `error` when it cannot be used.
std::unique_ptr<HistoryStore> OpenWindowHistory(const std::string& path, std::string& error);

// The window's history: a recorder on the registry while the option is on, which opens its file
// on its own thread. The window drops silent devices unless told to keep them, so the recorder
// remembers those it dropped for a day, as long as the window would have kept them, so that an
// answer within that day is "back" and a new address of the MAC "moved". On the GUI thread.
class HistoryKeeper {
 public:
  // `registry` must outlive the keeper.
  HistoryKeeper(DeviceRegistry& registry, std::string path, SecondsClock utcClock = {});

  // Starts or ends the recording; a failed one is started anew.
  void Keep(bool on);
  bool Keeping() const { return recorder_ != nullptr; }
  const std::string& Path() const { return path_; }

  // Once, the line that tells why the history stopped, empty while it goes on; the recording
  // ends with it (discovery does not).
  std::string TakeError();

 private:
  DeviceRegistry& registry_;
  std::string path_;
  SecondsClock utcClock_;
  std::unique_ptr<HistoryRecorder> recorder_;
};

}  // namespace lanspotter
