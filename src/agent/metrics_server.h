#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "agent/fleet_state.h"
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
  using CountersSource = std::function<AgentCounters()>;
  using Clock = std::int64_t (*)();

  // Most connections served at once; more wait until one ends.
  static constexpr std::size_t kMaxConnections = 256;
  // Most request header fields; a request with more is refused (431).
  static constexpr std::size_t kMaxHeaderFields = 64;

  // `fleet` and `counters` must outlive the server; `clock` gives Unix seconds.
  MetricsServer(const FleetState& fleet, CountersSource counters, Clock clock = &UnixSeconds);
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

  const FleetState& fleet_;
  CountersSource counters_;
  Clock clock_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  // The listening socket (the HTTP library's socket_t), for its backlog.
  std::intptr_t listenSocket_ = -1;
};

}  // namespace lanspotter::agent
