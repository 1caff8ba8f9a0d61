#pragma once

#include <string>

namespace lanspotter {

// The user's options, as the Settings dialog shows them and the settings file stores them (the
// keys in brackets). The window holds them on the GUI thread; the dialog edits a copy.
struct Settings {
  // The stored position and size are restored at start ([gui] pos).
  bool rememberPosition = true;
  // The window is moved back onto the desktop and its screen at start ([gui] move).
  bool keepOnScreen = true;
  // The columns and the window's width follow the content ([gui] AutoWidth).
  bool autoWidth = true;
  // The optional columns ([table] ColUp, ColTemp).
  bool showUptime = false;
  bool showTemperature = false;
  // The window looks for a new version once after its start; F7 always does ([gui] CheckUpdate).
  bool checkForUpdate = true;
  // The desktop is told when devices appear or fall silent ([gui] Notify).
  bool notify = false;
  // Devices that fell silent stay in the list, greyed, for a day ([table] KeepSilent).
  bool keepSilent = false;
  // The devices' events are kept in a history file, where the build has one ([history] Keep).
  bool keepHistory = true;
  // The folder a list was saved in last, where "Save list as…" opens next ([gui] SaveFolder).
  std::string saveFolder;

  bool operator==(const Settings&) const = default;
};

}  // namespace lanspotter
