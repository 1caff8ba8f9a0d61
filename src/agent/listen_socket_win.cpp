#include "agent/listen_socket.h"

namespace lanspotter::agent {

void SetListenSocketOptions(socket_t socket) {
  // On Windows SO_REUSEADDR would let another socket take the port over; this refuses it.
  BOOL yes = TRUE;
  setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof(yes));
}

void RaiseListenBacklog(socket_t socket) {
  // Windows keeps the first backlog of a listening socket; this costs nothing there.
  listen(socket, SOMAXCONN);
}

}  // namespace lanspotter::agent
