#include <cstdlib>

#include "config/config_dir.h"

namespace lanspotter {

ConfigDirs ComputeConfigDirs(const char* xdgConfigHome, const char* home) {
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    return ConfigDirsFromBase(xdgConfigHome);
  }
  return ConfigDirsFromBase(std::string(home != nullptr ? home : "") + "/.config");
}

const ConfigDirs& ConfigDirectories() {
  static const ConfigDirs dirs =
      ComputeConfigDirs(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  return dirs;
}

}  // namespace lanspotter
