#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/listen_address.h"
#include "agent/reply_stream.h"
#include "agent/web_security.h"

namespace lanspotter::agent {

struct HttpRequest {
  std::string method;
  std::string target;
  // A Content-Length above 0 or any Transfer-Encoding; the body itself is never read.
  bool hasBody = false;
};

struct HttpReply {
  unsigned status = 200;
  std::string contentType;
  // Shared, so that many connections sending one page hold one copy of it.
  std::shared_ptr<const std::string> body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body comes from the stream instead, until either side ends it; the
  // connection then closes. `body` is not sent.
  std::shared_ptr<ReplyStream> stream = nullptr;
};

struct HttpLimits {
  // Connections open at once. When a new one comes at the limit, the one that has waited
  // longest for its request is closed to make room; one being answered is never closed.
  std::size_t maxConnections = 4096;
  // Time for a whole request header, from the connection's start or the previous answer.
  std::chrono::milliseconds requestTime{5000};
  // Time for a whole answer to be sent.
  std::chrono::milliseconds answerTime{10000};
};

// An HTTP/1.1 server on one thread that waits for all its connections at once (Boost.Beast over
// Asio): idle and slow clients cost a socket and a few hundred bytes each, never a thread, and
// every connection's memory is bounded by the request header's limit whatever a client sends.
// Requests with a body are answered without reading it and the connection is closed; HEAD gets
// GET's answer without its body. With a web configuration it speaks TLS and asks every request
// for a password before the handler sees it; an answer without a body of its own gets a short
// text one.
// A streamed answer is bounded by time, not by the header's deadline: each piece must be taken
// by the client within the answer time.
class HttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit HttpServer(Handler handler, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds to `address` (every IPv6 and IPv4 address when it names none; port 0 takes a free
  // one) and serves until Stop, with TLS and passwords as `security` asks (plain HTTP for
  // everyone without it). False when the address cannot be bound.
  bool Start(const ListenAddress& address, std::shared_ptr<const WebSecurity> security = nullptr);
  // Closes every connection and ends the thread at once; safe to call more than once.
  void Stop();

  int Port() const { return port_; }

 private:
  struct Impl;
  template <class Stream>
  friend class Connection;
  const Handler handler_;
  const HttpLimits limits_;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace lanspotter::agent
