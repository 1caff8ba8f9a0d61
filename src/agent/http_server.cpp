#include "agent/http_server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>
#include <list>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>

#include "agent/listen_socket.h"
#include "agent/request_head.h"

#if LANSPOTTER_TLS
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/detect_ssl.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "agent/basic_auth.h"
#include "agent/web_security_tls.h"
#endif

namespace lanspotter::agent {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// A whole request header and a little of what follows it in the same read.
constexpr std::size_t kBufferBytes = RequestHead::kMaxBytes + 1024;
// After the last answer, what the client still sends (an unread body) is taken and dropped for
// a moment, up to this much, so that closing does not reset the connection before the client
// has read the answer.
constexpr std::size_t kDrainBytes = 64 * 1024;
constexpr std::chrono::seconds kDrainTime{1};
// When accepting fails (no descriptor left), the next try waits this long.
constexpr std::chrono::milliseconds kAcceptRetry{50};

#if LANSPOTTER_TLS
// Password checks waiting for the checking thread at most; a request beyond them is answered
// 503 at once. Each takes bcrypt's time (about 150 ms at cost 10 here), so this bounds the wait
// of the last one to a few seconds.
constexpr std::size_t kMaxPendingChecks = 16;

constexpr std::string_view kPlainToTls =
    "HTTP/1.1 400 Bad Request\r\n"
    "Content-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 42\r\n"
    "Connection: close\r\n"
    "\r\n"
    "This port speaks HTTPS: ask for https://.\n";
#endif

bool IsParserError(const beast::error_code& ec) {
  return ec.category() == beast::error_code(http::error::header_limit).category();
}

HttpReply TextReply(unsigned status, std::string text,
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
  return {status, "text/plain; charset=utf-8", std::make_shared<const std::string>(std::move(text)),
          std::move(headers)};
}

}  // namespace

// What the server holds of a connection to close it when it needs the room.
class Waiting {
 public:
  virtual void Evict() = 0;

 protected:
  ~Waiting() = default;
};

// What the server holds of a connection that sends a streamed answer, to let go of its source
// before the I/O context goes.
class Streaming {
 public:
  virtual void EndStream() = 0;

 protected:
  ~Streaming() = default;
};

struct HttpServer::Impl {
  Impl(const Handler& serve, const HttpLimits& bounds, std::shared_ptr<const WebSecurity> web)
      : handler(serve), limits(bounds), security(std::move(web)) {}

  void Accept();
  void Serve(tcp::socket socket);
  // Closes the connection that has waited longest for its request; false when none waits.
  bool MakeRoom();

  const Handler& handler;
  const HttpLimits& limits;
  const std::shared_ptr<const WebSecurity> security;
  // Declared before the I/O context: the connections that it destroys with their pending
  // operations take themselves off these.
  std::list<Waiting*> waiting;
  std::list<Streaming*> streaming;
  std::size_t connections = 0;
#if LANSPOTTER_TLS
  // Owned by the I/O thread, as is the count of checks handed to the checking thread.
  CredentialCache passed;
  std::size_t pendingChecks = 0;
#endif
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};
  std::thread thread;
#if LANSPOTTER_TLS
  // bcrypt on a thread of its own, so that a password check never holds up other clients.
  // Destroyed before the I/O context: checks that never ran hold connections of it.
  std::optional<asio::thread_pool> checker;
#endif
};

template <class Stream>
class Connection final : public Waiting,
                         public Streaming,
                         public std::enable_shared_from_this<Connection<Stream>> {
 public:
  template <class... StreamArgs>
  explicit Connection(HttpServer::Impl& server, StreamArgs&&... streamArgs)
      : server_(server), stream_(std::forward<StreamArgs>(streamArgs)...), buffer_(kBufferBytes) {
    ++server_.connections;
  }
  ~Connection() { Release(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Start() {
#if LANSPOTTER_TLS
    if constexpr (kTls) {
      // The handshake counts against the request header's time: a client that stalls in it is
      // cut off as one that stalls in its header.
      List();
      Tcp().expires_after(server_.limits.requestTime);
      beast::async_detect_ssl(Tcp(), buffer_,
                              [self = this->shared_from_this()](beast::error_code ec, bool tls) {
                                self->OnDetected(ec, tls);
                              });
      return;
    }
#endif
    ReadRequest(true);
  }

  void Evict() override {
    Release();
    Tcp().close();
  }

  // Lets go of a streamed answer's source, which then no longer wakes the connection.
  void EndStream() override {
    if (streamListed_) {
      server_.streaming.erase(*streamListed_);
      streamListed_.reset();
    }
    if (replyStream_) {
      replyStream_->Close();
      replyStream_.reset();
    }
  }

#if LANSPOTTER_TLS
  // A client that speaks plain HTTP to the TLS port is told so in plain HTTP, and nothing
  // else; a TLS client's first bytes, already read, go to the handshake.
  void OnDetected(const beast::error_code& ec, bool tls) {
    if (ec || released_) {
      Unlist();
      return;
    }
    if (!tls) {
      Unlist();
      Tcp().expires_after(server_.limits.answerTime);
      asio::async_write(Tcp(), asio::buffer(kPlainToTls),
                        [self = this->shared_from_this()](beast::error_code, std::size_t) {
                          beast::error_code ignored;
                          self->Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
                          self->Tcp().expires_after(kDrainTime);
                          self->Drain();
                        });
      return;
    }
    stream_.async_handshake(
        asio::ssl::stream_base::server, buffer_.data(),
        [self = this->shared_from_this()](beast::error_code error, std::size_t used) {
          self->Unlist();
          self->buffer_.consume(used);
          if (!error && !self->released_) {
            self->ReadRequest(false);
          }
        });
  }
#endif

 private:
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  beast::tcp_stream& Tcp() {
    return beast::get_lowest_layer(stream_);
  }

  void List() {
    listed_ = server_.waiting.insert(server_.waiting.end(), this);
  }

  // `fresh`: the header's time starts now, not with the handshake before it.
  void ReadRequest(bool fresh) {
    head_.emplace();
    List();
    if (fresh) {
      Tcp().expires_after(server_.limits.requestTime);
    }
    http::async_read_header(stream_, buffer_, *head_,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              self->OnRequest(ec);
                            });
  }

  void OnRequest(const beast::error_code& ec) {
    Unlist();
    if (released_) {
      return;
    }
    if (ec) {
      if (!IsParserError(ec) || ec == http::error::end_of_stream ||
          ec == http::error::partial_message) {
        return;  // Gone, timed out or closed: nothing to answer.
      }
      Send(HttpReply{Refusal(ec), {}, nullptr, {}}, false, false);
      return;
    }
#if LANSPOTTER_TLS
    if (server_.security && server_.security->Auth()) {
      CheckCredentials();
      return;
    }
#endif
    Answer();
  }

  // The handler's answer to the request read.
  void Answer() {
    const HttpRequest request{head_->Method(), head_->Target(), head_->HasBody()};
    HttpReply reply;
    try {
      reply = server_.handler(request);
    } catch (const std::exception&) {
      reply = HttpReply{500, {}, nullptr, {}};
    }
    Reply(std::move(reply));
  }

  void Reply(HttpReply reply) {
    // An unread body would be taken for the next request.
    const bool keepAlive = head_->keep_alive() && !head_->HasBody();
    const bool headOnly = head_->Method() == "HEAD";
    if (reply.stream) {
      if (!headOnly) {
        SendStream(std::move(reply));
        return;
      }
      reply.stream->Close();
      reply.stream.reset();
    }
    Send(std::move(reply), keepAlive, headOnly);
  }

  // The header of a streamed answer, then its pieces as they come; the connection closes at
  // its end.
  void SendStream(HttpReply reply) {
    head_.reset();
    replyStream_ = std::move(reply.stream);
    streamListed_ = server_.streaming.insert(server_.streaming.end(), this);
    streamHead_.emplace();
    streamHead_->version(11);
    streamHead_->result(reply.status);
    if (!reply.contentType.empty()) {
      streamHead_->set(http::field::content_type, reply.contentType);
    }
    for (const auto& [name, value] : reply.headers) {
      streamHead_->set(name, value);
    }
#if LANSPOTTER_TLS
    if (server_.security) {
      for (const auto& [name, value] : server_.security->Headers()) {
        streamHead_->set(name, value);
      }
    }
#endif
    streamHead_->keep_alive(false);
    serializer_.emplace(*streamHead_);
    Tcp().expires_after(server_.limits.answerTime);
    http::async_write_header(
        stream_, *serializer_,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
          if (ec || self->released_ || !self->replyStream_) {
            self->EndStream();
            return;
          }
          self->Tcp().expires_never();
          self->WatchForClose();
          self->replyStream_->Open([weak = self->weak_from_this(), &io = self->server_.io] {
            asio::post(io, [weak] {
              if (const auto connection = weak.lock()) {
                connection->Pump();
              }
            });
          });
          self->Pump();
        });
  }

  // Reads (and drops) whatever the client sends while it listens to the stream: this read holds
  // the connection between pieces, and sees the client go at once.
  void WatchForClose() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(1024),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec || self->released_ || !self->replyStream_) {
                                self->EndStream();
                                beast::error_code ignored;
                                self->Tcp().socket().close(ignored);
                                return;
                              }
                              self->WatchForClose();
                            });
  }

  // Sends the stream's next piece unless one is on its way; between pieces the connection
  // waits without a deadline.
  void Pump() {
    if (released_ || !replyStream_) {
      return;
    }
    // A source that ended gave up on its client (one that does not read, most likely): the
    // connection closes without waiting for a write, and what the system still holds for the
    // client goes with a reset.
    if (replyStream_->Ended()) {
      EndStream();
      beast::error_code ignored;
      Tcp().socket().set_option(asio::socket_base::linger(true, 0), ignored);
      Tcp().close();
      return;
    }
    if (writing_) {
      return;
    }
    piece_ = replyStream_->Next();
    if (!piece_) {
      return;
    }
    writing_ = true;
    Tcp().expires_after(server_.limits.answerTime);
    asio::async_write(stream_, asio::buffer(*piece_),
                      [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                        self->writing_ = false;
                        self->piece_.reset();
                        if (ec || self->released_) {
                          self->EndStream();
                          return;
                        }
                        self->Tcp().expires_never();
                        self->Pump();
                      });
  }

#if LANSPOTTER_TLS
  // Credentials that passed before are let in at once; others go to the checking thread, and
  // the connection waits for its verdict without holding up the others.
  void CheckCredentials() {
    auto credentials = ParseBasicAuthorization(head_->Authorization());
    if (!credentials) {
      Reply(Unauthorized());
      return;
    }
    if (server_.passed.Contains(*credentials)) {
      Answer();
      return;
    }
    if (server_.pendingChecks >= kMaxPendingChecks) {
      Reply(TextReply(503, "503 Service Unavailable: too many password checks at once\n",
                      {{"Retry-After", "1"}}));
      return;
    }
    ++server_.pendingChecks;
    Tcp().expires_after(server_.limits.answerTime);
    asio::post(*server_.checker,
               [self = this->shared_from_this(), credentials = std::move(*credentials)]() mutable {
                 const bool passed = self->server_.security->Auth()->Verify(credentials);
                 asio::io_context& io = self->server_.io;
                 asio::post(io, [self = std::move(self), credentials = std::move(credentials),
                                 passed] { self->OnChecked(credentials, passed); });
               });
  }

  void OnChecked(const BasicCredentials& credentials, bool passed) {
    --server_.pendingChecks;
    if (passed) {
      server_.passed.Add(credentials);
    }
    if (released_) {
      return;
    }
    if (passed) {
      Answer();
    } else {
      Reply(Unauthorized());
    }
  }

  static HttpReply Unauthorized() {
    return TextReply(401, "401 Unauthorized\n",
                     {{"WWW-Authenticate", "Basic realm=\"lanspotter\""}});
  }
#endif

  // The status for a request header that was not read whole.
  unsigned Refusal(const beast::error_code& ec) const {
    if (head_->TooManyFields()) {
      return 431;
    }
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      const std::string_view read(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      return read.find('\n') == std::string_view::npos ? 414 : 431;
    }
    // A Transfer-Encoding that the parser refused (beside a Content-Length, or twice) is
    // still a body.
    if (ec == http::error::bad_transfer_encoding || head_->SawTransferEncoding()) {
      return 413;
    }
    return 400;
  }

  void Send(HttpReply reply, bool keepAlive, bool headOnly) {
    head_.reset();
    if (!reply.body && reply.contentType.empty() && reply.status >= 400) {
      // Every answer says what it is, refusals too.
      const auto status = static_cast<http::status>(reply.status);
      reply = TextReply(
          reply.status,
          std::to_string(reply.status) + " " + std::string(http::obsolete_reason(status)) + "\n",
          std::move(reply.headers));
    }
    body_ = reply.body ? std::move(reply.body) : std::make_shared<const std::string>();
    response_.emplace();
    response_->version(11);
    response_->result(reply.status);
    if (!reply.contentType.empty()) {
      response_->set(http::field::content_type, reply.contentType);
    }
    for (const auto& [name, value] : reply.headers) {
      response_->set(name, value);
    }
#if LANSPOTTER_TLS
    // Without TLS no web configuration loads: nothing to add.
    if (server_.security) {
      for (const auto& [name, value] : server_.security->Headers()) {
        response_->set(name, value);
      }
    }
#endif
    response_->content_length(body_->size());
    response_->keep_alive(keepAlive);
    if (!headOnly) {
      response_->body() = {body_->data(), body_->size()};
    }
    Tcp().expires_after(server_.limits.answerTime);
    http::async_write(stream_, *response_,
                      [self = this->shared_from_this(), keepAlive](
                          beast::error_code ec, std::size_t) { self->OnSent(ec, keepAlive); });
  }

  void OnSent(const beast::error_code& ec, bool keepAlive) {
    response_.reset();
    body_.reset();
    if (ec || released_) {
      return;
    }
    if (keepAlive) {
      ReadRequest(true);
      return;
    }
    Tcp().expires_after(kDrainTime);
#if LANSPOTTER_TLS
    if constexpr (kTls) {
      // TLS's own goodbye; what the client still sends is read and dropped on the way.
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
      return;
    }
#endif
    beast::error_code ignored;
    Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
    Drain();
  }

  void Drain() {
    buffer_.clear();
    Tcp().async_read_some(
        buffer_.prepare(std::min(buffer_.max_size(), kDrainBytes - drained_)),
        [self = this->shared_from_this()](beast::error_code ec, std::size_t read) {
          self->drained_ += read;
          if (!ec && !self->released_ && self->drained_ < kDrainBytes) {
            self->Drain();
          }
        });
  }

  void Unlist() {
    if (listed_) {
      server_.waiting.erase(*listed_);
      listed_.reset();
    }
  }

  // Counted once, however the connection ends.
  void Release() {
    Unlist();
    EndStream();
    if (!released_) {
      released_ = true;
      --server_.connections;
    }
  }

  HttpServer::Impl& server_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<RequestHead> head_;
  std::optional<http::response<http::span_body<const char>>> response_;
  std::shared_ptr<const std::string> body_;
  std::optional<std::list<Waiting*>::iterator> listed_;
  std::size_t drained_ = 0;
  bool released_ = false;
  std::shared_ptr<ReplyStream> replyStream_;
  std::optional<std::list<Streaming*>::iterator> streamListed_;
  std::optional<http::response<http::empty_body>> streamHead_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  std::shared_ptr<const std::string> piece_;
  bool writing_ = false;
};

void HttpServer::Impl::Accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) {
      return;
    }
    if (ec) {
      // Out of descriptors, most likely: free one and try again shortly.
      MakeRoom();
      retry.expires_after(kAcceptRetry);
      retry.async_wait([this](beast::error_code waitError) {
        if (!waitError) {
          Accept();
        }
      });
      return;
    }
    if (connections < limits.maxConnections || MakeRoom()) {
      Serve(std::move(socket));
    }
    Accept();
  });
}

void HttpServer::Impl::Serve(tcp::socket socket) {
#if LANSPOTTER_TLS
  if (security && security->Tls()) {
    std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket),
                                                                       *security->Tls())
        ->Start();
    return;
  }
#endif
  std::make_shared<Connection<beast::tcp_stream>>(*this, std::move(socket))->Start();
}

bool HttpServer::Impl::MakeRoom() {
  if (waiting.empty()) {
    return false;
  }
  waiting.front()->Evict();
  return true;
}

HttpServer::HttpServer(Handler handler, HttpLimits limits)
    : handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
  Stop();
}

bool HttpServer::Start(const ListenAddress& address, std::shared_ptr<const WebSecurity> security) {
  Stop();
  auto impl = std::make_unique<Impl>(handler_, limits_, std::move(security));
#if LANSPOTTER_TLS
  if (impl->security && impl->security->Auth()) {
    impl->checker.emplace(1);
  }
#endif
  tcp::acceptor& acceptor = impl->acceptor;
  beast::error_code ec;
  tcp::endpoint endpoint;
  if (address.host.empty()) {
    // Every address: IPv6 with IPv4 mapped into it, or IPv4 alone on a machine without IPv6.
    // When the IPv6 side is taken by another program, that is a port in use like any other.
    endpoint = tcp::endpoint(tcp::v6(), address.port);
    acceptor.open(tcp::v6(), ec);
    if (ec) {
      ec.clear();
      endpoint = tcp::endpoint(tcp::v4(), address.port);
      acceptor.open(tcp::v4(), ec);
    } else {
      acceptor.set_option(asio::ip::v6_only(false), ec);
    }
  } else {
    endpoint = tcp::endpoint(asio::ip::make_address(address.host, ec), address.port);
    if (!ec) {
      acceptor.open(endpoint.protocol(), ec);
    }
  }
  if (!ec) {
    SetListenSocketOptions(acceptor, ec);
  }
  if (!ec) {
    acceptor.bind(endpoint, ec);
  }
  if (!ec) {
    // As many as the system allows wait for their accept, so that a burst of connections does
    // not have a scrape's handshake dropped.
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    return false;
  }
  port_ = acceptor.local_endpoint(ec).port();
  impl->Accept();
  impl->thread = std::thread([io = &impl->io] { io->run(); });
  impl_ = std::move(impl);
  return true;
}

void HttpServer::Stop() {
  if (!impl_) {
    return;
  }
  impl_->io.stop();
  if (impl_->thread.joinable()) {
    impl_->thread.join();
  }
#if LANSPOTTER_TLS
  // A check under way ends first; its verdict goes to the stopped I/O context and is dropped.
  if (impl_->checker) {
    impl_->checker->stop();
    impl_->checker->join();
  }
#endif
  // Streams are let go of while the I/O context still stands: their sources may wake them
  // until then.
  while (!impl_->streaming.empty()) {
    impl_->streaming.front()->EndStream();
  }
  // Closes the listening socket and every connection.
  impl_.reset();
}

}  // namespace lanspotter::agent
