// The settings file: any bytes are read into the options, the placement and the table's layout,
// written back, and read again; the second read must give what was written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/options.h"
#include "config/settings_file.h"
#include "temp_file.h"

using namespace lanspotter;

namespace {

struct Options {
  bool pos, move, autoWidth, colUp, colTemp;
  bool operator==(const Options&) const = default;
};

Options CurrentOptions() {
  return {CfgPos, CfgMove, CfgAutoWidth, CfgColUp, CfgColTemp};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::WriteTempFile("settings.ini", data, size);
  const DesktopRect desktop{0, 0, 1920, 1080};
  TableLayout layout;
  const WindowPlacement read =
      ReadSettings(path, WindowPlacement{100, 100, 640, 480, 0}, desktop, &layout);
  const Options options = CurrentOptions();
  if (!WriteSettingsFile(path, read, StoredPosition::Replaced, &layout)) {
    std::abort();
  }
  TableLayout layoutAgain;
  const WindowPlacement again = ReadSettings(path, WindowPlacement{}, desktop, &layoutAgain);
  if (CurrentOptions() != options || (CfgPos && CfgMove && again != read) ||
      layoutAgain != layout) {
    std::abort();
  }
  return 0;
}
