#pragma once

#include <vector>

#include "discovery/receiver.h"

namespace lanspotter {

enum class DeviceChangeKind { Added, Changed, Removed };

struct DeviceChange {
  DeviceChangeKind Kind;
  TReceiver Device;  // as it is now; a removed device as it was last seen

  bool operator==(const DeviceChange&) const = default;
};

// What turns the registry state `before` into `after`, records matched by IPAddress: first the
// removed devices in the order of `before`, then the added and changed ones in the order of
// `after`. A device counts as changed when its type, host name, software version or MAC address
// differ; uptime and temperature move with every reply and would report each device anew.
std::vector<DeviceChange> DiffDevices(const std::vector<TReceiver>& before,
                                      const std::vector<TReceiver>& after);

}  // namespace lanspotter
