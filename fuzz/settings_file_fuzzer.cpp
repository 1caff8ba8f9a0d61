// The settings file: any bytes are read into the options, the placement and the table's layout,
// written back, and read again; the second read must give what was written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/settings_file.h"
#include "temp_file.h"

using namespace lanspotter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::TempFile file("settings.ini", data, size);
  const std::string& path = file.Path();
  const DesktopRect desktop{0, 0, 1920, 1080};
  const StoredSettings read = ReadSettings(path, WindowPlacement{100, 100, 640, 480, 0}, desktop);
  if (!WriteSettingsFile(path, read.settings, read.placement, StoredPosition::Replaced,
                         &read.layout)) {
    std::abort();
  }
  const StoredSettings again = ReadSettings(path, WindowPlacement{}, desktop);
  if (again.settings != read.settings || again.layout != read.layout ||
      (read.settings.rememberPosition && read.settings.keepOnScreen &&
       again.placement != read.placement)) {
    std::abort();
  }
  // A file that would lose lines was kept as a backup beside it before it was written.
  std::remove((path + ".bak").c_str());
  return 0;
}
