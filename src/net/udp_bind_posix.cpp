#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/udp_bind.h"

namespace lanspotter {

namespace {

[[noreturn]] void Fail(int fd, const std::string& what, int error) {
  if (fd >= 0) {
    close(fd);
  }
  throw UdpBindError(what + ": " + std::strerror(error));
}

}  // namespace

int OpenBoundUdpSocket(const UdpBindRequest& request, std::uint16_t* boundPort) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(request.port);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!request.address.empty() &&
      inet_pton(AF_INET, request.address.c_str(), &local.sin_addr) != 1) {
    throw UdpBindError("Not a numeric IPv4 address: \"" + request.address + "\"");
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(-1, "Could not create socket", errno);
  }
  const int on = 1;
  if (request.broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    Fail(fd, "Could not allow broadcast", errno);
  }
  if (request.sharePort && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    Fail(fd, "Could not share the port", errno);
  }
  // The system caps the request (net.core.rmem_max); a caller reads back what it granted.
  if (request.receiveBuffer > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &request.receiveBuffer, sizeof request.receiveBuffer);
  }
  if (request.countDrops) {
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
  }
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    Fail(fd, "Could not bind socket to port " + std::to_string(request.port), errno);
  }
  if (boundPort != nullptr) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    *boundPort = getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0
                     ? ntohs(bound.sin_port)
                     : request.port;
  }
  return fd;
}

}  // namespace lanspotter
