#include "agent/listen_socket.h"

namespace lanspotter::agent {

void SetListenSocketOptions(boost::asio::ip::tcp::acceptor& acceptor,
                            boost::system::error_code& ec) {
  // SO_REUSEADDR lets no second listener in on Linux, unlike SO_REUSEPORT.
  acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
}

}  // namespace lanspotter::agent
