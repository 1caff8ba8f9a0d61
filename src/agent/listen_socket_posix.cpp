#include <sys/socket.h>

#include "agent/listen_socket.h"

namespace lanspotter::agent {

void SetListenSocketOptions(socket_t socket) {
  // SO_REUSEADDR lets no second listener in on Linux, unlike SO_REUSEPORT.
  int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

void RaiseListenBacklog(socket_t socket) {
  // Listening again only changes the backlog of a listening socket.
  listen(socket, SOMAXCONN);
}

}  // namespace lanspotter::agent
