#include "fleet/socket_hold.h"

namespace lanspotter {

// Winsock gives no second handle on a socket within one process: the connection time-out ends
// an attempt.
SocketHold::~SocketHold() = default;

void SocketHold::Take(socket_t) {}

void SocketHold::Abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
}

void SocketHold::ReleaseLocked() {}

}  // namespace lanspotter
