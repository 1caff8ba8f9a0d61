#include <sys/socket.h>
#include <unistd.h>

#include "fleet/socket_hold.h"

namespace lanspotter {

SocketHold::~SocketHold() {
  std::lock_guard lock(mutex_);
  ReleaseLocked();
}

void SocketHold::Take(socket_t socket) {
  std::lock_guard lock(mutex_);
  ReleaseLocked();
  held_ = ::dup(socket);
  if (aborted_ && held_ != INVALID_SOCKET) {
    ::shutdown(held_, SHUT_RDWR);
  }
}

void SocketHold::Abort() {
  std::lock_guard lock(mutex_);
  aborted_ = true;
  // On a socket that is still connecting this ends the attempt: its wait sees an error at once.
  if (held_ != INVALID_SOCKET) {
    ::shutdown(held_, SHUT_RDWR);
  }
}

void SocketHold::ReleaseLocked() {
  if (held_ != INVALID_SOCKET) {
    ::close(held_);
    held_ = INVALID_SOCKET;
  }
}

}  // namespace lanspotter
