// The user's interfaces file: any bytes, read line by line into a target list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/interfaces_file.h"
#include "net/broadcast_targets.h"

using namespace lanspotter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BroadcastTargetList list;
  AddInterfacesText(std::string_view(reinterpret_cast<const char*>(data), size), list);
  // Every entry is "key=value" with a value that names a target.
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (list.Entry(i).find('=') == std::string::npos || list.Broadcast(i).empty()) {
      std::abort();
    }
  }
  return 0;
}
