#pragma once

#include <string>

namespace lanspotter {

// The per-user configuration base ending in the path delimiter, and "LanSpotter" inside it.
struct ConfigDirs {
  std::string ConfigBaseDir;
  std::string ConfigDir;
};

#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
// From the local application-data folder (FOLDERID_LocalAppData).
ConfigDirs ComputeConfigDirs(const std::string& localAppData);
#else
inline constexpr char kPathDelimiter = '/';
// From the environment: $XDG_CONFIG_HOME if set and absolute, else $HOME/.config.
ConfigDirs ComputeConfigDirs(const char* xdgConfigHome, const char* home);
#endif

#ifndef _WIN32
// Where the window keeps what it learns over time (its history): "LanSpotter" in
// $XDG_STATE_HOME if set and absolute, else in $HOME/.local/state.
std::string ComputeStateDir(const char* xdgStateHome, const char* home);
#endif

// Computed once, by the platform's rule; on Windows the configuration folder.
const std::string& StateDirectory();

// Creates `dir` and the folders above it that are missing, each one open to the user only;
// false, with why in `error`, when one cannot be made.
bool MakePrivateDirs(const std::string& dir, std::string& error);

// `base` with one delimiter at its end, and "LanSpotter" inside it.
ConfigDirs ConfigDirsFromBase(std::string base);

// Computed once, by the platform's rule (config_dir_posix.cpp, config_dir_win.cpp).
const ConfigDirs& ConfigDirectories();

// `dir`, the delimiter and `name`.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace lanspotter
