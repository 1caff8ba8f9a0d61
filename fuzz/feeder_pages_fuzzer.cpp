// The pages of a feeder box: the first byte says where "/status.php" ends and "/index.php"
// begins, and both are scanned as the probe scans them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/feeder_probe.h"
#include "util/text.h"

using namespace lanspotter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view pages(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = pages.empty() ? 0 : data[0] % (pages.size() + 1);
  DeviceRecord receiver;
  std::vector<std::string> lines;
  SplitText("\r\n", pages.substr(0, cut), lines);
  AcceptStatusLines(lines, "10.0.0.2", receiver);
  SplitText("\r\n", pages.substr(cut), lines);
  for (const std::string& line : lines) {
    ScanIndexLine(line, receiver);
  }
  return 0;
}
