#include "agent/event_stream.h"

#include <deque>
#include <list>
#include <mutex>
#include <optional>

namespace lanspotter::agent {

namespace {

const EventStream::Piece kHeartbeat = std::make_shared<const std::string>(": heartbeat\n\n");

}  // namespace

class EventClient;

struct EventStream::Shared {
  explicit Shared(const Limits& bounds) : limits(bounds) {}

  const Limits limits;
  mutable std::mutex mutex;
  std::list<std::shared_ptr<EventClient>> clients;
  std::size_t dropped = 0;
};

class EventClient : public ReplyStream {
 public:
  EventClient(std::shared_ptr<EventStream::Shared> shared, EventStream::Clock::time_point now)
      : shared_(std::move(shared)), lastSent_(now) {}

  void Open(std::function<void()> wake) override {
    std::lock_guard lock(shared_->mutex);
    if (!closed_) {
      wake_ = std::move(wake);
      if (!queue_.empty() || ended_) {
        wake_();
      }
    }
  }

  std::shared_ptr<const std::string> Next() override {
    std::lock_guard lock(shared_->mutex);
    if (queue_.empty()) {
      return nullptr;
    }
    EventStream::Piece piece = std::move(queue_.front());
    queue_.pop_front();
    if (first_) {
      first_ = false;
    } else {
      queuedBytes_ -= piece->size();
    }
    return piece;
  }

  bool Ended() override {
    std::lock_guard lock(shared_->mutex);
    return ended_ && queue_.empty();
  }

  void Close() override {
    std::lock_guard lock(shared_->mutex);
    Leave();
  }

  // The rest, with the lock held.

  // `piece` at the end of the queue; false when the client is past its bound and was ended.
  bool Push(const EventStream::Piece& piece, EventStream::Clock::time_point now) {
    if (ended_) {
      return true;
    }
    if (queuedBytes_ + piece->size() > shared_->limits.maxQueuedBytes) {
      End();
      return false;
    }
    queue_.push_back(piece);
    queuedBytes_ += piece->size();
    lastSent_ = now;
    Wake();
    return true;
  }

  // The first piece before everything queued so far; it does not count against the bound.
  void PushFirst(EventStream::Piece piece) {
    if (ended_) {
      return;
    }
    queue_.push_front(std::move(piece));
    first_ = true;
    Wake();
  }

  EventStream::Clock::time_point LastSent() const { return lastSent_; }

  void End() {
    ended_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    first_ = false;
    Wake();
  }

  void SetPosition(std::list<std::shared_ptr<EventClient>>::iterator position) {
    position_ = position;
  }

 private:
  void Wake() {
    if (wake_) {
      wake_();
    }
  }

  void Leave() {
    if (closed_) {
      return;
    }
    closed_ = true;
    wake_ = nullptr;
    queue_.clear();
    if (position_) {
      // The list's reference may be the last one: nothing of this object is touched after.
      const auto position = *position_;
      position_.reset();
      shared_->clients.erase(position);
    }
  }

  std::shared_ptr<EventStream::Shared> shared_;
  std::function<void()> wake_;
  std::deque<EventStream::Piece> queue_;
  std::size_t queuedBytes_ = 0;
  EventStream::Clock::time_point lastSent_;
  std::optional<std::list<std::shared_ptr<EventClient>>::iterator> position_;
  bool first_ = false;
  bool ended_ = false;
  bool closed_ = false;
};

EventStream::EventStream(Limits limits) : shared_(std::make_shared<Shared>(limits)) {}

EventStream::~EventStream() {
  std::lock_guard lock(shared_->mutex);
  for (const auto& client : shared_->clients) {
    client->End();
  }
}

std::shared_ptr<ReplyStream> EventStream::Open(const std::function<std::string()>& first) {
  std::shared_ptr<EventClient> client;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->clients.size() >= shared_->limits.maxClients) {
      return nullptr;
    }
    client = std::make_shared<EventClient>(shared_, Clock::now());
    client->SetPosition(shared_->clients.insert(shared_->clients.end(), client));
  }
  auto piece = std::make_shared<const std::string>(first());
  std::lock_guard lock(shared_->mutex);
  client->PushFirst(std::move(piece));
  return client;
}

void EventStream::Send(const Piece& piece) {
  const auto now = Clock::now();
  std::lock_guard lock(shared_->mutex);
  for (const auto& client : shared_->clients) {
    if (!client->Push(piece, now)) {
      ++shared_->dropped;
    }
  }
}

void EventStream::Tick(Clock::time_point now) {
  std::lock_guard lock(shared_->mutex);
  for (const auto& client : shared_->clients) {
    if (now - client->LastSent() >= shared_->limits.heartbeat && !client->Push(kHeartbeat, now)) {
      ++shared_->dropped;
    }
  }
}

std::size_t EventStream::Clients() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->clients.size();
}

std::size_t EventStream::Dropped() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->dropped;
}

std::string SseEvent(std::string_view name, std::string_view data) {
  std::string out;
  out.reserve(name.size() + data.size() + 16);
  out.append("event: ").append(name).append("\n");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = data.find('\n', start);
    out.append("data: ").append(data.substr(start, end - start)).append("\n");
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  out.append("\n");
  return out;
}

}  // namespace lanspotter::agent
