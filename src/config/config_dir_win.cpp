// windows.h first: the other headers build on it.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "config/config_dir.h"

namespace lanspotter {

namespace {

// The per-user local application-data folder, in the 8-bit code page that the file functions
// of the C run-time use; empty when the system cannot tell it.
std::string LocalAppDataFolder() {
  PWSTR wide = nullptr;
  std::string folder;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &wide) == S_OK) {
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size > 1) {
      folder.resize(static_cast<std::size_t>(size));
      WideCharToMultiByte(CP_ACP, 0, wide, -1, folder.data(), size, nullptr, nullptr);
      folder.pop_back();  // the terminating zero
    }
  }
  CoTaskMemFree(wide);
  return folder;
}

}  // namespace

ConfigDirs ComputeConfigDirs(const std::string& localAppData) {
  return ConfigDirsFromBase(localAppData);
}

const ConfigDirs& ConfigDirectories() {
  static const ConfigDirs dirs = ComputeConfigDirs(LocalAppDataFolder());
  return dirs;
}

const std::string& StateDirectory() {
  return ConfigDirectories().ConfigDir;
}

bool MakePrivateDirs(const std::string& dir, std::string& error) {
  // The local application-data folder is the user's own already.
  std::error_code code;
  std::filesystem::create_directories(dir, code);
  if (code) {
    error = dir + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace lanspotter
