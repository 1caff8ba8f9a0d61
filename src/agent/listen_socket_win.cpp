#include "agent/listen_socket.h"

namespace lanspotter::agent {

void SetListenSocketOptions(boost::asio::ip::tcp::acceptor& acceptor,
                            boost::system::error_code& ec) {
  // On Windows SO_REUSEADDR would let another socket take the port over; this refuses it.
  using ExclusiveAddressUse =
      boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
  acceptor.set_option(ExclusiveAddressUse(true), ec);
}

}  // namespace lanspotter::agent
