// Update addresses and the Locations of the update service's redirects.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/http_address.h"

using namespace lanspotter;

namespace {

// What was taken apart reads back the same from its own parts.
void CheckRoundTrip(const HttpAddressParse& parsed) {
  if (!parsed.address) {
    if (parsed.error.empty()) {
      std::abort();
    }
    return;
  }
  const HttpAddress& a = *parsed.address;
  if (a.host.empty() || a.host.size() > kMaxHostLength + 2 || a.path.empty() ||
      a.path.front() != '/' || a.port <= 0 || a.port > 65535) {
    std::abort();
  }
  const HttpAddressParse again = ParseHttpAddress(a.Origin() + a.path);
  if (!again.address || again.address->host != a.host || again.address->port != a.port ||
      again.address->https != a.https || again.address->path != a.path) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(ParseHttpAddress(text));
  static const HttpAddress base = *ParseHttpAddress("http://10.1.2.3:8080/a/b?q").address;
  CheckRoundTrip(ResolveLocation(base, text));
  ParseInetAton(text);
  return 0;
}
