#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/basic_auth.h"
#include "agent/web_security.h"

namespace lanspotter::agent {

class WebSecurity {
 public:
  WebSecurity(std::unique_ptr<boost::asio::ssl::context> tls, std::unique_ptr<BasicAuth> auth,
              std::vector<std::pair<std::string, std::string>> headers)
      : tls_(std::move(tls)), auth_(std::move(auth)), headers_(std::move(headers)) {}

  // Null for plain HTTP. Handshakes read it from the server's thread only.
  boost::asio::ssl::context* Tls() const { return tls_.get(); }
  // Null when no password is asked.
  const BasicAuth* Auth() const { return auth_.get(); }
  const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

 private:
  std::unique_ptr<boost::asio::ssl::context> tls_;
  std::unique_ptr<BasicAuth> auth_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace lanspotter::agent
