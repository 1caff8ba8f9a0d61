#pragma once

#include <httplib.h>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace lanspotter::agent {

// The HTTP server's connections, each on a thread of its own up to `maxThreads`: a client that
// opens connections and sends nothing holds only its own thread (until the server's idle
// time-out), never one that a scrape is waiting for. Threads are started as connections come
// and end after a while without work, so that a burst leaves none behind.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t maxThreads);
  ~ConnectionThreads() override;

  void enqueue(std::function<void()> task) override;
  // Runs what is queued, then waits until every thread has ended.
  void shutdown() override;

  // Threads running now, idle ones included.
  std::size_t Threads() const;

 private:
  // Shared with the threads: a thread's last notification may come after shutdown has seen the
  // count at 0 and the object is gone.
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<std::function<void()>> tasks;
    std::size_t threads = 0;
    std::size_t idle = 0;
    bool shutdown = false;
  };

  static void Work(const std::shared_ptr<State>& state);

  const std::size_t maxThreads_;
  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace lanspotter::agent
