#include "agent/connection_threads.h"

#include <chrono>
#include <thread>

namespace lanspotter::agent {

namespace {

// How long a thread without work waits for the next connection before it ends.
constexpr std::chrono::seconds kIdleEnd(10);

}  // namespace

ConnectionThreads::ConnectionThreads(std::size_t maxThreads) : maxThreads_(maxThreads) {}

ConnectionThreads::~ConnectionThreads() {
  shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  if (idle_ < tasks_.size() && threads_ < maxThreads_) {
    ++threads_;
    // Detached: shutdown waits for the count instead, as a thread that ends on its own cannot
    // be joined by anyone else.
    std::thread([this] { Work(); }).detach();
  } else {
    wake_.notify_one();
  }
}

void ConnectionThreads::shutdown() {
  std::unique_lock lock(mutex_);
  shutdown_ = true;
  wake_.notify_all();
  ended_.wait(lock, [this] { return threads_ == 0; });
}

std::size_t ConnectionThreads::Threads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void ConnectionThreads::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken =
        wake_.wait_for(lock, kIdleEnd, [this] { return !tasks_.empty() || shutdown_; });
    --idle_;
    if (!woken || tasks_.empty()) {
      break;
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --threads_;
  // Releases the lock and notifies once the thread is done with everything it owns: shutdown
  // may destroy the object as soon as it sees the count at 0.
  std::notify_all_at_thread_exit(ended_, std::move(lock));
}

}  // namespace lanspotter::agent
