#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lanspotter {

// Key/value entries of the executable's version information, as the build embeds them.
using VersionResource = std::vector<std::pair<std::string, std::string>>;

VersionResource EmbeddedVersionResource();

struct VersionInfo {
  std::string ProgramVersion;
  bool VersionInitFailed = true;
  std::string VersionErrorText = "init failed";
};

// Reads "FileVersion" (key compared case-insensitively) from what `reader` returns. A reader
// that throws leaves the version empty and records its message.
VersionInfo ReadProgramVersion(const std::function<VersionResource()>& reader);

// The version of this program, read once from the embedded resource.
const VersionInfo& ProgramVersionInfo();

}  // namespace lanspotter
