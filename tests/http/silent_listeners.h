#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace lanspotter::test {

// TCP sockets on one port of several loopback addresses that listen but never accept: the
// system completes each connection and the request then waits for an answer that never comes,
// as with a web server that has hung.
class SilentListeners {
 public:
  explicit SilentListeners(const std::vector<std::string>& addresses) {
    // The port comes from the first address; another address may have it in use already (a
    // connection of an earlier test), so a few ports are tried.
    for (int attempt = 0; attempt < 8 && port_ == 0; ++attempt) {
      if (!Listen(addresses)) {
        Close();
      }
    }
  }

  ~SilentListeners() { Close(); }

  SilentListeners(const SilentListeners&) = delete;
  SilentListeners& operator=(const SilentListeners&) = delete;

  // 0 when the addresses could not be bound on one port.
  int Port() const { return port_; }

  // Whether a connection to the `index`th address came within `wait`.
  bool Connected(std::size_t index, std::chrono::milliseconds wait) const {
    pollfd fd{sockets_.at(index), POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(wait.count())) == 1;
  }

 private:
  bool Listen(const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        return false;
      }
      sockets_.push_back(fd);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_port = htons(static_cast<std::uint16_t>(port_));
      inet_pton(AF_INET, address.c_str(), &local.sin_addr);
      socklen_t length = sizeof local;
      if (bind(fd, reinterpret_cast<sockaddr*>(&local), length) != 0 || listen(fd, 16) != 0 ||
          getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return false;
      }
      port_ = ntohs(local.sin_port);
    }
    return true;
  }

  void Close() {
    for (int fd : sockets_) {
      close(fd);
    }
    sockets_.clear();
    port_ = 0;
  }

  int port_ = 0;
  std::vector<int> sockets_;
};

}  // namespace lanspotter::test
