#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "agent/http_server.h"
#include "agent/listen_address.h"
#include "agent/metrics_text.h"
#include "agent/render_cache.h"
#include "agent/web_security.h"

namespace lanspotter::agent {

// The HTTP endpoint that Prometheus scrapes: /metrics, /targets and a page at / that links
// both, GET and HEAD only. Each page is rendered at most once a second, however many scrapes
// ask for it at once.
class MetricsServer {
 public:
  // Gives a page's body as it is at the time of the request; called on the server's thread.
  using Render = std::function<std::string()>;
  // Further pages: the answer for a GET or HEAD of the path (the target without its query), or
  // nothing when the path is not theirs. Asked before the endpoint's own, so that they may
  // take the place of the page at /.
  using Routes = std::function<std::optional<HttpReply>(const HttpRequest&, std::string_view)>;

  // Most request header fields; a request with more is refused (431).
  static constexpr std::size_t kMaxHeaderFields = 64;

  // `metrics` renders /metrics (MetricsText), `targets` /targets (TargetsJson).
  MetricsServer(Render metrics, Render targets, HttpLimits limits = {}, Routes routes = {});
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Binds to `address` (every IPv6 and IPv4 address when it names none; port 0 takes a free
  // one) and serves until Stop.
  // False with the reason in `error` when the address cannot be bound, e.g. the port is in use.
  // `security` (from --web-config) adds TLS and passwords for every path.
  bool Start(const ListenAddress& address, std::string& error,
             std::shared_ptr<const WebSecurity> security = nullptr);
  // Ends the server and its connections at once; safe to call more than once.
  void Stop() { server_.Stop(); }

  // The port listened on, once started.
  int Port() const { return server_.Port(); }

 private:
  HttpReply Answer(const HttpRequest& request);

  RenderCache metrics_;
  RenderCache targets_;
  Routes routes_;
  // Last: it stops before what it serves from goes.
  HttpServer server_;
};

}  // namespace lanspotter::agent
