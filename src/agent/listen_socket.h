#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace lanspotter::agent {

// The metrics endpoint's socket options, set between open and bind: a port that another
// process listens on is refused, and a port left in TIME_WAIT by the previous run is taken at
// once.
void SetListenSocketOptions(boost::asio::ip::tcp::acceptor& acceptor,
                            boost::system::error_code& ec);

}  // namespace lanspotter::agent
