#pragma once

#include <httplib.h>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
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
  void Work();

  const std::size_t maxThreads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> tasks_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool shutdown_ = false;
};

}  // namespace lanspotter::agent
