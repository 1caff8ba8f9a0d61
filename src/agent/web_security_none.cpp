#include "agent/web_security.h"

namespace lanspotter::agent {

WebSecurityLoad LoadWebSecurity(const std::string&) {
  return {nullptr,
          "this build has no TLS and no basic auth (it was built without OpenSSL, libxcrypt "
          "and yaml-cpp); put a TLS proxy in front of the metrics port instead"};
}

}  // namespace lanspotter::agent
