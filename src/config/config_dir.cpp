#include "config/config_dir.h"

#include <cstdlib>

namespace lanspotter {

ConfigDirs ComputeConfigDirs(const char* xdgConfigHome, const char* home) {
  std::string base;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    base = xdgConfigHome;
  } else {
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  while (base.size() > 1 && base.back() == kPathDelimiter) {
    base.pop_back();
  }
  base.push_back(kPathDelimiter);
  return ConfigDirs{base, base + "LanSpotter"};
}

const ConfigDirs& ConfigDirectories() {
  static const ConfigDirs dirs =
      ComputeConfigDirs(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return dirs;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + kPathDelimiter + name;
}

}  // namespace lanspotter
