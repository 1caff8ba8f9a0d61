#include "support/device_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/common/sim_socket.h"

namespace lanspotter::test {

namespace {

in_addr Parse(const std::string& text) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1) {
    throw std::runtime_error("not an IPv4 address: " + text);
  }
  return address;
}

}  // namespace

DeviceSender::DeviceSender() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) {
    throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  }
}

DeviceSender::~DeviceSender() {
  close(fd_);
}

void DeviceSender::Send(const std::string& from, const std::string& to, std::uint16_t port,
                        std::string_view text) const {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr = Parse(to);
  // The source address travels with the datagram, so one socket serves every device.
  if (!sim::SendFrom(fd_, Parse(from), target, text)) {
    throw std::runtime_error("send from " + from + ": " + std::strerror(errno));
  }
}

}  // namespace lanspotter::test
