#include "diag/program_version.h"

#include <exception>

#include "util/text.h"

namespace lanspotter {

VersionInfo ReadProgramVersion(const std::function<VersionResource()>& reader) {
  VersionInfo info;
  try {
    std::string version;
    for (const auto& [key, value] : reader()) {
      if (EqualsIgnoreCase(key, "FileVersion")) {
        version = value;
        break;
      }
    }
    info.ProgramVersion = std::move(version);
    info.VersionInitFailed = false;
  } catch (const std::exception& e) {
    info.ProgramVersion.clear();
    info.VersionInitFailed = true;
    info.VersionErrorText = e.what();
  }
  return info;
}

const VersionInfo& ProgramVersionInfo() {
  static const VersionInfo info = ReadProgramVersion(EmbeddedVersionResource);
  return info;
}

}  // namespace lanspotter
