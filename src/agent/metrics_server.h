#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "agent/listen_address.h"
#include "agent/metrics_text.h"

namespace httplib {
class Server;
}

namespace lanspotter::agent {

// The HTTP endpoint that Prometheus scrapes: /metrics, /targets and a page at / that links
// both, GET and HEAD only, on a thread of its own with each connection on its own thread.
class MetricsServer {
 public:
  // Gives a page's body as it is at the time of the request; called on the connections' threads.
  using Render = std::function<std::string()>;

  // Most connections served at once; more wait until one ends.
  static constexpr std::size_t kMaxConnections = 256;
  // Most request header fields; a request with more is refused (431).
  static constexpr std::size_t kMaxHeaderFields = 64;

  // `metrics` renders /metrics (MetricsText), `targets` /targets (TargetsJson).
  MetricsServer(Render metrics, Render targets);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Binds to `address` (every IPv6 and IPv4 address when it names none; port 0 takes a free
  // one) and serves until Stop.
  // False with the reason in `error` when the address cannot be bound, e.g. the port is in use.
  bool Start(const ListenAddress& address, std::string& error);
  // Ends the server and its connections; safe to call more than once.
  void Stop();

  // The port listened on, once started.
  int Port() const { return port_; }

 private:
  void Route();

  const Render metrics_;
  const Render targets_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  // The listening socket (the HTTP library's socket_t), for its backlog.
  std::intptr_t listenSocket_ = -1;
};

}  // namespace lanspotter::agent
