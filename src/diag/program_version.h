#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lanspotter {

// Key/value entries of the executable's version information, as the build embeds them.
using VersionResource = std::vector<std::pair<std::string, std::string>>;

// The running executable's own entries (version_resource.cpp.in, or the Windows resource).
VersionResource EmbeddedVersionResource();

#ifdef _WIN32
// The "FileVersion" entry of an executable's version resource, from the string table of its
// first listed translation; none when the table lacks it. Throws std::runtime_error with the
// system's message when the file has no readable version resource.
VersionResource ReadVersionResource(const std::string& executablePath);
#endif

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
