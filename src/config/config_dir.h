#pragma once

#include <string>

namespace lanspotter {

// The per-user configuration base ending in the path delimiter, and "LanSpotter" inside it.
struct ConfigDirs {
  std::string ConfigBaseDir;
  std::string ConfigDir;
};

// From the environment: $XDG_CONFIG_HOME if set and absolute, else $HOME/.config.
ConfigDirs ComputeConfigDirs(const char* xdgConfigHome, const char* home);

// Computed once, from this process's environment.
const ConfigDirs& ConfigDirectories();

inline constexpr char kPathDelimiter = '/';

// `dir`, the delimiter and `name`.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace lanspotter
