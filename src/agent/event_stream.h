#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "agent/reply_stream.h"

namespace lanspotter::agent {

// Server-Sent Events to every open page: each client has its own queue of pieces, bounded in
// bytes; a client that does not take what it is sent is dropped, never buffered without end.
// The pieces are shared: one event sent to a hundred pages is held once.
//
// Send and Tick run on the publishing thread, Open on the server's; all are atomic with respect
// to each other.
class EventStream {
 public:
  using Clock = std::chrono::steady_clock;
  using Piece = std::shared_ptr<const std::string>;

  struct Limits {
    // Pages open at once; one more is refused.
    std::size_t maxClients = 256;
    // Bytes waiting for one client beyond its first piece; past this it is dropped.
    std::size_t maxQueuedBytes = 1024 * 1024;
    // A client that was sent nothing for this long gets a comment line, so that proxies keep
    // the connection and a closed one is noticed.
    std::chrono::seconds heartbeat{15};
  };

  explicit EventStream(Limits limits);
  EventStream() : EventStream(Limits{}) {}
  // Ends every client.
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // A new client. It is sent what `first` renders (rendered after the client is counted in,
  // so that nothing sent meanwhile is lost; what comes after it may repeat what it holds), then
  // every piece sent from then on. Null when maxClients are open.
  std::shared_ptr<ReplyStream> Open(const std::function<std::string()>& first);
  // `piece` to every client.
  void Send(const Piece& piece);
  // The heartbeat to clients that have had nothing since `limits.heartbeat` before `now`.
  void Tick(Clock::time_point now = Clock::now());

  std::size_t Clients() const;
  // Clients dropped because they did not read.
  std::size_t Dropped() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// One event in the text/event-stream format: "event: NAME", the data's lines, an empty line.
std::string SseEvent(std::string_view name, std::string_view data);

}  // namespace lanspotter::agent
