// The version of a Windows build comes from the VERSIONINFO resource that windres links into
// the executable (resources/version.rc.in).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "diag/program_version.h"
#include "util/system_error_text.h"

namespace lanspotter {

VersionResource ReadVersionResource(const std::string& executablePath) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(executablePath.c_str(), &ignored);
  if (size == 0) {
    throw std::runtime_error(SystemErrorText(GetLastError()));
  }
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(executablePath.c_str(), 0, size, data.data())) {
    throw std::runtime_error(SystemErrorText(GetLastError()));
  }
  // The string table read is the one of the first listed translation.
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &translations, &length) ||
      length < sizeof(Translation)) {
    throw std::runtime_error("The version resource lists no translation");
  }
  Translation first{};
  std::memcpy(&first, translations, sizeof first);
  char table[48];
  std::snprintf(table, sizeof table, "\\StringFileInfo\\%04x%04x\\", first.language,
                first.codePage);
  VersionResource entries;
  void* value = nullptr;
  UINT valueLength = 0;
  const std::string key = "FileVersion";
  if (VerQueryValueA(data.data(), (table + key).c_str(), &value, &valueLength) &&
      value != nullptr) {
    const auto* text = static_cast<const char*>(value);
    entries.emplace_back(key, std::string(text, strnlen(text, valueLength)));
  }
  return entries;
}

VersionResource EmbeddedVersionResource() {
  std::vector<char> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      throw std::runtime_error(SystemErrorText(GetLastError()));
    }
    if (length < path.size()) {
      return ReadVersionResource(std::string(path.data(), length));
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace lanspotter
