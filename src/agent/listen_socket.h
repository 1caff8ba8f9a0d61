#pragma once

#include <httplib.h>

namespace lanspotter::agent {

// The metrics endpoint's socket options: a port that another process listens on is refused
// (the HTTP library's own default shares it), and a port left in TIME_WAIT by the previous run
// is taken at once.
void SetListenSocketOptions(socket_t socket);

// Lets many connections wait for their accept: the HTTP library listens with a backlog of 5,
// so that a burst of connections (idle ones too) would have the system drop a scrape's
// handshake, which the client then repeats only a second or more later.
void RaiseListenBacklog(socket_t socket);

}  // namespace lanspotter::agent
