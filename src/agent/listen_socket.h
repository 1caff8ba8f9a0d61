#pragma once

#include <httplib.h>

namespace lanspotter::agent {

// The metrics endpoint's socket options: a port that another process listens on is refused
// (the HTTP library's own default shares it), and a port left in TIME_WAIT by the previous run
// is taken at once.
void SetListenSocketOptions(socket_t socket);

}  // namespace lanspotter::agent
