#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config_dir.h"
#include "config/settings.h"
#include "config/table_layout.h"

namespace lanspotter {

inline constexpr std::string_view kSettingsFileName = "lanspotter.ini";

// The main window's placement in screen pixels (outer frame). State: 0 normal, 1 minimised,
// 2 maximised, 3 full screen.
struct WindowPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int State = 0;

  bool operator==(const WindowPlacement&) const = default;
};

// The rectangle that spans all monitors.
struct DesktopRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// A stored Boolean: true exactly when the first character is "1"; nothing for an empty value,
// so that the caller's default applies.
std::optional<bool> ParseIniBoolean(std::string_view value);

// A stored whole number in decimal, optionally signed; nothing when it is not one.
std::optional<int> ParseIniInteger(std::string_view value);

// Moves the window back inside the desktop (its size never changes), in four fixed steps.
WindowPlacement KeepOnDesktop(WindowPlacement placement, const DesktopRect& desktop);

std::string SettingsFilePath(const ConfigDirs& dirs);

// Whether the INI reader keeps every line of `content`: each is blank, a comment, a section
// header or key=value with a key, and there is no NUL byte (the reader stops at one). A file
// that fails this would lose lines when rewritten, so it is kept as a backup first.
bool IsIniKeptWhole(std::string_view content);

// What the settings file holds: the options, the placement to use and the device table's
// layout, stored beside the placement.
struct StoredSettings {
  Settings settings;
  WindowPlacement placement;
  TableLayout layout;
};

// Reads the file at `path`. The placement is `current`, replaced by the stored values when
// rememberPosition is on, then kept on the desktop when keepOnScreen is on. A missing file reads
// as empty. Only a regular file is read; anything else in its place, and a file that cannot be
// read, is logged and read as empty.
StoredSettings ReadSettings(const std::string& path, const WindowPlacement& current,
                            const DesktopRect& desktop);

// Creates the base directory and the directory in it, one level each, when missing.
bool EnsureConfigDir(const std::string& baseDir, const std::string& dir);

// What becomes of the stored left/top when the placement is written: replaced by the window's,
// or kept as they are in the file (where the desktop, not the program, places windows).
enum class StoredPosition { Replaced, Kept };

// Stores `settings` and, while rememberPosition is on, the placement in the file at `path`. Keys
// already in the file keep their places, unknown sections and keys stay. The file is replaced
// in one step (a temporary file renamed over it), so a crash never leaves half a file; a
// symlink stays a symlink and the file keeps its permission bits. A file that could not be
// read or would lose lines is first kept as "lanspotter.ini.bak"; when that fails, and when
// something other than a regular file is in the file's place, nothing is written. A table
// layout, where one is given, is stored beside the placement; only what differs from the
// table's own layout is written, so that the file of a user who never changed it stays as it
// was. Without one, the stored layout stays as it is.
bool WriteSettingsFile(const std::string& path, const Settings& settings,
                       const WindowPlacement& placement,
                       StoredPosition position = StoredPosition::Replaced,
                       const TableLayout* layout = nullptr);

// The close-time write. When the settings were never read (the start failed), the options are
// still their start values and would overwrite what the user stored, so nothing is written.
bool WriteSettings(const ConfigDirs& dirs, const Settings& settings,
                   const WindowPlacement& placement, bool settingsWereRead,
                   StoredPosition position = StoredPosition::Replaced,
                   const TableLayout* layout = nullptr);

}  // namespace lanspotter
