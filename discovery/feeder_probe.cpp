#include "discovery/protocol.h"
#include "net/broadcast_targets.h"

namespace lanspotter {

void DecodeF(const std::string& sender) {
  if (!Fr24Enabled.load()) {
    return;
  }
  // The program's own PING broadcasts come back from its own addresses.
  if (SubnetBroadIPs().IndexOfName(sender) >= 0) {
    return;
  }
  // The HTTP probe of feeder boxes is not built yet; until then feeder discovery stays off.
}

}  // namespace lanspotter
