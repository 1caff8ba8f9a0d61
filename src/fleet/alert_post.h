#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "fleet/alert_message.h"
#include "fleet/socket_hold.h"
#include "net/http_address.h"

namespace lanspotter {

// Where alerts go: an http or https address without user information. Its path and query may
// hold a secret (a token, a private topic), so only Where() is ever logged.
struct AlertTarget {
  HttpAddress address;

  // "https://host:port", the part of the address that may be shown.
  std::string Where() const;
};

// The target, or why `url` is none. The reason never repeats the address. A build without
// TLS (Windows) refuses https rather than sending in the clear.
struct AlertTargetParse {
  std::optional<AlertTarget> target;
  std::string error;
};
AlertTargetParse ParseAlertTarget(std::string_view url);

// What one POST brought: the status and the start of the body when the server answered.
struct AlertAnswer {
  bool answered = false;
  int status = 0;
  std::string reason;  // the status line's text
  std::string body;    // at most kAlertAnswerCap bytes
  std::string error;   // why there was no answer
  bool Ok() const { return answered && status >= 200 && status <= 299; }
  // Worth trying again later: no answer, a time-out or overload of the receiver (408, 429, 5xx).
  bool Retry() const;
};

inline constexpr std::size_t kAlertAnswerCap = 4096;

// A request in flight, for another thread to end.
class AlertRequest {
 public:
  explicit AlertRequest(httplib::ClientImpl& client) : client_(client) {}
  AlertRequest(const AlertRequest&) = delete;
  AlertRequest& operator=(const AlertRequest&) = delete;

  // Ends the request, also while it still connects: the connection attempt first, as the
  // client's stop() waits for it.
  void Stop() {
    hold_.Abort();
    client_.stop();
  }
  // For the client's socket options.
  void Take(socket_t socket) { hold_.Take(socket); }

 private:
  httplib::ClientImpl& client_;
  SocketHold hold_;
};

// POSTs `body` to `target` within `timeout` for the name lookup and the connection together,
// and for each read and write; https is checked against the system's certificate authorities
// (or SSL_CERT_FILE / SSL_CERT_DIR) and the host name. Redirects are not followed. `inFlight` is
// called with the client before the request and with nullptr after it, so that another thread can
// stop() a request that must end.
AlertAnswer PostAlert(const AlertTarget& target, const std::string& body, AlertFormat format,
                      std::chrono::milliseconds timeout,
                      const std::function<void(AlertRequest*)>& inFlight = {});

}  // namespace lanspotter
