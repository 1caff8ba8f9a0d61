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
  State& state = *state_;
  std::lock_guard lock(state.mutex);
  state.tasks.push_back(std::move(task));
  if (state.idle < state.tasks.size() && state.threads < maxThreads_) {
    ++state.threads;
    // Detached: shutdown waits for the count instead, as a thread that ends on its own cannot
    // be joined by anyone else.
    std::thread([shared = state_] { Work(shared); }).detach();
  } else {
    state.wake.notify_one();
  }
}

void ConnectionThreads::shutdown() {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  state.shutdown = true;
  state.wake.notify_all();
  state.ended.wait(lock, [&state] { return state.threads == 0; });
}

std::size_t ConnectionThreads::Threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

void ConnectionThreads::Work(const std::shared_ptr<State>& shared) {
  State& state = *shared;
  std::unique_lock lock(state.mutex);
  for (;;) {
    ++state.idle;
    const bool woken = state.wake.wait_for(
        lock, kIdleEnd, [&state] { return !state.tasks.empty() || state.shutdown; });
    --state.idle;
    if (!woken || state.tasks.empty()) {
      break;
    }
    std::function<void()> task = std::move(state.tasks.front());
    state.tasks.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
  --state.threads;
  state.ended.notify_all();
}

}  // namespace lanspotter::agent
