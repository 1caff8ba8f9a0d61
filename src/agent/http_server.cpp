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

#include "agent/listen_socket.h"
#include "agent/request_head.h"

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

bool IsParserError(const beast::error_code& ec) {
  return ec.category() == beast::error_code(http::error::header_limit).category();
}

}  // namespace

class Connection;

struct HttpServer::Impl {
  Impl(const Handler& serve, const HttpLimits& bounds) : handler(serve), limits(bounds) {}

  void Accept();
  // Closes the connection that has waited longest for its request; false when none waits.
  bool MakeRoom();

  const Handler& handler;
  const HttpLimits& limits;
  // Declared before the I/O context: the connections that it destroys with their pending
  // operations take themselves off these.
  std::list<Connection*> waiting;
  // The connections that send a streamed answer.
  std::list<Connection*> streaming;
  std::size_t connections = 0;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer retry{io};
  std::thread thread;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), buffer_(kBufferBytes) {
    ++server_.connections;
  }
  ~Connection() { Release(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Start() { ReadRequest(); }

  void Evict() {
    Release();
    stream_.close();
  }

  // Lets go of a streamed answer's source, which then no longer wakes the connection.
  void EndStream() {
    if (streamListed_) {
      server_.streaming.erase(*streamListed_);
      streamListed_.reset();
    }
    if (replyStream_) {
      replyStream_->Close();
      replyStream_.reset();
    }
  }

 private:
  void ReadRequest() {
    head_.emplace();
    listed_ = server_.waiting.insert(server_.waiting.end(), this);
    stream_.expires_after(server_.limits.requestTime);
    http::async_read_header(
        stream_, buffer_, *head_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
  }

  void OnRequest(const beast::error_code& ec) {
    Unlist();
    if (released_) {
      return;
    }
    HttpReply reply;
    bool keepAlive = false;
    bool headOnly = false;
    if (ec) {
      if (!IsParserError(ec) || ec == http::error::end_of_stream ||
          ec == http::error::partial_message) {
        return;  // Gone, timed out or closed: nothing to answer.
      }
      reply.status = Refusal(ec);
    } else {
      const HttpRequest request{head_->Method(), head_->Target(), head_->HasBody()};
      try {
        reply = server_.handler(request);
      } catch (const std::exception&) {
        reply = HttpReply{500, {}, nullptr, {}};
      }
      // An unread body would be taken for the next request.
      keepAlive = head_->keep_alive() && !request.hasBody;
      headOnly = request.method == "HEAD";
      if (reply.stream) {
        if (!headOnly) {
          SendStream(std::move(reply));
          return;
        }
        reply.stream->Close();
        reply.stream.reset();
      }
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
    streamHead_->keep_alive(false);
    serializer_.emplace(*streamHead_);
    stream_.expires_after(server_.limits.answerTime);
    http::async_write_header(
        stream_, *serializer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (ec || self->released_ || !self->replyStream_) {
            self->EndStream();
            return;
          }
          self->stream_.expires_never();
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
    stream_.socket().async_read_some(
        buffer_.prepare(1024), [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (ec || self->released_ || !self->replyStream_) {
            self->EndStream();
            beast::error_code ignored;
            self->stream_.socket().close(ignored);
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
      stream_.socket().set_option(asio::socket_base::linger(true, 0), ignored);
      stream_.close();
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
    stream_.expires_after(server_.limits.answerTime);
    asio::async_write(stream_, asio::buffer(*piece_),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        self->writing_ = false;
                        self->piece_.reset();
                        if (ec || self->released_) {
                          self->EndStream();
                          return;
                        }
                        self->stream_.expires_never();
                        self->Pump();
                      });
  }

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
    response_->content_length(body_->size());
    response_->keep_alive(keepAlive);
    if (!headOnly) {
      response_->body() = {body_->data(), body_->size()};
    }
    stream_.expires_after(server_.limits.answerTime);
    http::async_write(stream_, *response_,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                        self->OnSent(ec, keepAlive);
                      });
  }

  void OnSent(const beast::error_code& ec, bool keepAlive) {
    response_.reset();
    body_.reset();
    if (ec || released_) {
      return;
    }
    if (keepAlive) {
      ReadRequest();
      return;
    }
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kDrainTime);
    Drain();
  }

  void Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(std::min(buffer_.max_size(), kDrainBytes - drained_)),
                            [self = shared_from_this()](beast::error_code ec, std::size_t read) {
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
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<RequestHead> head_;
  std::optional<http::response<http::span_body<const char>>> response_;
  std::shared_ptr<const std::string> body_;
  std::optional<std::list<Connection*>::iterator> listed_;
  std::size_t drained_ = 0;
  bool released_ = false;
  std::shared_ptr<ReplyStream> replyStream_;
  std::optional<std::list<Connection*>::iterator> streamListed_;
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
      std::make_shared<Connection>(*this, std::move(socket))->Start();
    }
    Accept();
  });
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

bool HttpServer::Start(const ListenAddress& address) {
  Stop();
  auto impl = std::make_unique<Impl>(handler_, limits_);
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
  // Streams are let go of while the I/O context still stands: their sources may wake them
  // until then.
  while (!impl_->streaming.empty()) {
    impl_->streaming.front()->EndStream();
  }
  // Closes the listening socket and every connection.
  impl_.reset();
}

}  // namespace lanspotter::agent
