#include "config/config_dir.h"

namespace lanspotter {

ConfigDirs ConfigDirsFromBase(std::string base) {
  while (base.size() > 1 && base.back() == kPathDelimiter) {
    base.pop_back();
  }
  base.push_back(kPathDelimiter);
  return ConfigDirs{base, base + "LanSpotter"};
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + kPathDelimiter + name;
}

}  // namespace lanspotter
