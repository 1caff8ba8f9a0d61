#pragma once

#include <memory>
#include <string>

namespace lanspotter::agent {

// What a web configuration file asks of the HTTP server, ready to serve with: the TLS context
// with its certificate and key loaded, the basic auth users, the headers of every answer.
class WebSecurity;

struct WebSecurityLoad {
  std::shared_ptr<const WebSecurity> security;  // null when `error` says why
  std::string error;                            // one line
};

// Reads a web configuration file in the format of Prometheus exporters (--web.config.file) and
// loads what it names. Builds without TLS refuse every file.
WebSecurityLoad LoadWebSecurity(const std::string& path);

}  // namespace lanspotter::agent
