#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

std::string ComputeStateDir(const char* xdgStateHome, const char* home) {
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') {
    return ConfigDirsFromBase(xdgStateHome).ConfigDir;
  }
  return ConfigDirsFromBase(std::string(home != nullptr ? home : "") + "/.local/state").ConfigDir;
}

const std::string& StateDirectory() {
  static const std::string dir =
      ComputeStateDir(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  return dir;
}

bool MakePrivateDirs(const std::string& dir, std::string& error) {
  // Each level in turn, from the root: a folder that is there already stays as it is.
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string level = dir.substr(0, end);
    struct stat info {};
    if (!level.empty() && mkdir(level.c_str(), 0700) != 0 &&
        (errno != EEXIST || stat(level.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
      error = level + ": " + (errno == EEXIST ? "not a folder" : std::strerror(errno));
      return false;
    }
    if (end == std::string::npos) {
      return true;
    }
  }
}

}  // namespace lanspotter
