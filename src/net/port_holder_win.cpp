#include "net/port_holder.h"

namespace lanspotter {

// Windows names a port's owner only through the IP helper's owner tables, which are not read
// here: the caller then says that some other program holds the port.
std::optional<PortHolder> FindUdpPortHolder(std::uint16_t /*port*/) {
  return std::nullopt;
}

}  // namespace lanspotter
