#include "agent/metrics_server.h"

#include <httplib.h>

#include <chrono>

#include "agent/connection_threads.h"
#include "agent/listen_socket.h"

namespace lanspotter::agent {

namespace {

// Long enough for a client on a slow link, short enough that an idle connection soon ends.
constexpr time_t kReadTimeoutSeconds = 2;
constexpr time_t kWriteTimeoutSeconds = 5;
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::size_t kKeepAliveRequests = 100;

constexpr const char* kIndexPage =
    "<!DOCTYPE html>\n"
    "<html><head><meta charset=\"utf-8\"><title>LanSpotter agent</title></head>\n"
    "<body><h1>LanSpotter agent</h1>\n"
    "<p><a href=\"metrics\">Metrics</a> (Prometheus text format)</p>\n"
    "<p><a href=\"targets\">Targets</a> (the answering devices' web pages, Prometheus HTTP "
    "service discovery)</p>\n"
    "</body></html>\n";

}  // namespace

MetricsServer::MetricsServer(Render metrics, Render targets)
    : metrics_(std::move(metrics)), targets_(std::move(targets)) {}

MetricsServer::~MetricsServer() {
  Stop();
}

void MetricsServer::Route() {
  httplib::Server& server = *server_;
  server.new_task_queue = [] { return new ConnectionThreads(kMaxConnections); };
  server.set_socket_options([this](socket_t socket) {
    SetListenSocketOptions(socket);
    // The last one made is the one that was bound.
    listenSocket_ = static_cast<std::intptr_t>(socket);
  });
  server.set_read_timeout(kReadTimeoutSeconds);
  server.set_write_timeout(kWriteTimeoutSeconds);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.set_keep_alive_max_count(kKeepAliveRequests);
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (request.method != "GET" && request.method != "HEAD") {
      response.status = 405;
      response.set_header("Allow", "GET, HEAD");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (request.headers.size() > kMaxHeaderFields) {
      response.status = 431;
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(metrics_(), std::string(kMetricsContentType));
  });
  server.Get("/targets", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(targets_(), "application/json");
  });
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kIndexPage, "text/html; charset=utf-8");
  });
}

bool MetricsServer::Start(const ListenAddress& address, std::string& error) {
  Stop();
  server_ = std::make_unique<httplib::Server>();
  Route();
  // Numeric addresses only: nothing is looked up.
  bool bound = false;
  if (address.port == 0) {
    port_ =
        server_->bind_to_any_port(address.host.empty() ? "0.0.0.0" : address.host, AI_NUMERICHOST);
    bound = port_ > 0;
  } else if (address.host.empty()) {
    // Every address: IPv6 with IPv4 mapped into it, or IPv4 alone where IPv6 is off.
    bound = server_->bind_to_port("::", address.port, AI_NUMERICHOST) ||
            server_->bind_to_port("0.0.0.0", address.port, AI_NUMERICHOST);
  } else {
    bound = server_->bind_to_port(address.host, address.port, AI_NUMERICHOST);
  }
  if (!bound) {
    error = "cannot listen for metrics on " + address.Text() +
            " (is the port in use, or the address not one of this machine's?)";
    server_.reset();
    return false;
  }
  if (address.port != 0) {
    port_ = address.port;
  }
  RaiseListenBacklog(static_cast<socket_t>(listenSocket_));
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // A server stopped before its accept loop began would never end that loop.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void MetricsServer::Stop() {
  if (!server_) {
    return;
  }
  server_->stop();
  if (thread_.joinable()) {
    thread_.join();
  }
  server_.reset();
}

}  // namespace lanspotter::agent
