#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace lanspotter::test {

// An httplib::Server on a port (by default a free one) of a loopback address, accepting from
// construction until destruction. Routes are set up before it starts, as the server's threads read
// them unlocked. Handlers that hold a request open must end once Stopping() is true.
class LoopbackServer {
 public:
  using Routes = std::function<void(httplib::Server& server, const LoopbackServer& self)>;

  // `port` 0 takes a free port.
  LoopbackServer(const std::string& address, const Routes& routes, int port = 0)
      : address_(address) {
    routes(server_, *this);
    if (port == 0) {
      port_ = server_.bind_to_any_port(address_);
    } else {
      port_ = server_.bind_to_port(address_, port) ? port : 0;
    }
    if (port_ > 0) {
      thread_ = std::thread([this] { server_.listen_after_bind(); });
      // Stopping a server whose accept loop has not begun would not end that loop.
      for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  ~LoopbackServer() {
    stopping_ = true;
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // 0 when the address could not be bound.
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + path;
  }
  bool Stopping() const { return stopping_; }

 private:
  std::string address_;
  httplib::Server server_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace lanspotter::test
