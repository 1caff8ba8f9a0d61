#include "agent/metrics_server.h"

#include <string_view>

#include "agent/request_head.h"
#include "diag/program_version.h"

namespace lanspotter::agent {

namespace {

static_assert(MetricsServer::kMaxHeaderFields == RequestHead::kMaxFields);

// The program and its version, and links to what it serves.
std::shared_ptr<const std::string> IndexPage() {
  static const auto page = std::make_shared<const std::string>(
      "<!DOCTYPE html>\n"
      "<html><head><meta charset=\"utf-8\"><title>LanSpotter agent</title></head>\n"
      "<body><h1>LanSpotter agent</h1>\n"
      "<p>lanspotter-scan " +
      ProgramVersionInfo().ProgramVersion +
      "</p>\n"
      "<p><a href=\"metrics\">Metrics</a> (Prometheus text format)</p>\n"
      "<p><a href=\"targets\">Targets</a> (the answering devices' web pages, Prometheus HTTP "
      "service discovery)</p>\n"
      "</body></html>\n");
  return page;
}

}  // namespace

MetricsServer::MetricsServer(Render metrics, Render targets, HttpLimits limits, Routes routes)
    : metrics_(std::move(metrics)),
      targets_(std::move(targets)),
      routes_(std::move(routes)),
      server_([this](const HttpRequest& request) { return Answer(request); }, limits) {}

HttpReply MetricsServer::Answer(const HttpRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") {
    return {405, {}, nullptr, {{"Allow", "GET, HEAD"}}};
  }
  if (request.hasBody) {
    return {413, {}, nullptr, {}};
  }
  const std::string_view target = request.target;
  const std::string_view path = target.substr(0, target.find('?'));
  if (routes_) {
    if (auto reply = routes_(request, path)) {
      return std::move(*reply);
    }
  }
  if (path == "/metrics") {
    return {200, std::string(kMetricsContentType), metrics_.Get(), {}};
  }
  if (path == "/targets") {
    return {200, "application/json", targets_.Get(), {}};
  }
  if (path == "/") {
    return {200, "text/html; charset=utf-8", IndexPage(), {}};
  }
  return {404, {}, nullptr, {}};
}

bool MetricsServer::Start(const ListenAddress& address, std::string& error,
                          std::shared_ptr<const WebSecurity> security) {
  if (!server_.Start(address, std::move(security))) {
    error = "cannot listen for metrics on " + address.Text() +
            " (is the port in use, or the address not one of this machine's?)";
    return false;
  }
  return true;
}

}  // namespace lanspotter::agent
