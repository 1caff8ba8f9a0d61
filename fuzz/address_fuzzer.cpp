// Dotted address texts, as they come from interface lists, files and replies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/address.h"
#include "net/broadcast_targets.h"

using namespace lanspotter;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::uint32_t value = TextToAddress(text);
  // Whatever was read prints as dotted text that reads back as the same number.
  if (TextToAddress(AddressToText(value)) != value) {
    std::abort();
  }
  // The same text as address and as netmask, split at the first blank.
  const auto blank = text.find(' ');
  if (blank != std::string_view::npos) {
    SubnetBroadcastAddress(text.substr(0, blank), text.substr(blank + 1));
  }
  return 0;
}
