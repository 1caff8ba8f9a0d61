// A received datagram, as the listener hands it over. The first byte picks the sender among a
// few addresses, so that replies also merge into records already there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/discovery_engine.h"
#include "discovery/protocol.h"
#include "discovery/receiver.h"
#include "net/broadcast_targets.h"
#include "util/text.h"

using namespace lanspotter;

namespace {

bool IsStoredCut(const std::string& stored, const std::string& sent) {
  if (sent.size() <= kMaxFieldLength) {
    return stored == sent;
  }
  return stored.size() <= kMaxFieldLength && stored.size() + 3 >= kMaxFieldLength &&
         sent.compare(0, stored.size(), stored) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // One engine for the run, as a scan has. Feeder discovery stays off: a four-character datagram
  // would otherwise start HTTP.
  static DiscoveryEngine engine;
  // The senders' subnet, so that their datagrams are taken; added once, as a scan does.
  static const bool subnetAdded = [] {
    engine.Targets().AddTarget("10.0.0.100", "10.0.0.255");
    return true;
  }();
  static_cast<void>(subnetAdded);
  const std::string sender = "10.0.0." + std::to_string(data[0] % 8);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  engine.HandleDatagram(sender, bytes);

  // A reply of four or more fields from another machine is in the registry as sent, each field
  // cut to the stored length: a prefix of what came, cut short by at most the three bytes of a
  // UTF-8 sequence that would not fit whole.
  const std::string text = DatagramToText(bytes);
  std::vector<std::string> fields;
  SplitText(",", text, fields);
  if (text.size() >= 5 && fields.size() >= 4) {
    const auto records = engine.Registry().Snapshot();
    const int index = engine.Registry().FindReceiver(sender);
    if (index < 0 || !IsStoredCut(records[static_cast<std::size_t>(index)].DeviceType, fields[0]) ||
        !IsStoredCut(records[static_cast<std::size_t>(index)].SoftwareVersion, fields[3])) {
      std::abort();
    }
  }
  return 0;
}
