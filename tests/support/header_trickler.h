#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace lanspotter::test {

// A TCP server on a free port of a loopback address that answers each connection with a status
// line and then one byte of a never-ending header line at a time, as no HTTP server library
// would: only a deadline on the whole request ends such an answer.
class HeaderTrickler {
 public:
  HeaderTrickler(const std::string& address, std::chrono::milliseconds every) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    socklen_t length = sizeof local;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        listen(listen_, 4) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      return;
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this, every] { Serve(every); });
  }

  ~HeaderTrickler() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
    if (listen_ >= 0) {
      close(listen_);
    }
  }

  HeaderTrickler(const HeaderTrickler&) = delete;
  HeaderTrickler& operator=(const HeaderTrickler&) = delete;

  // 0 when the address could not be bound.
  int Port() const { return port_; }
  // Connections accepted so far.
  int Connections() const { return connections_; }

 private:
  void Serve(std::chrono::milliseconds every) {
    while (!stop_) {
      pollfd pfd{listen_, POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) {
        continue;
      }
      const int peer = accept(listen_, nullptr, nullptr);
      if (peer < 0) {
        continue;
      }
      ++connections_;
      const std::string start = "HTTP/1.1 200 OK\r\nX-Slow: ";
      bool open = send(peer, start.data(), start.size(), MSG_NOSIGNAL) > 0;
      while (open && !stop_) {
        std::this_thread::sleep_for(every);
        open = send(peer, "a", 1, MSG_NOSIGNAL) > 0;
      }
      close(peer);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace lanspotter::test
