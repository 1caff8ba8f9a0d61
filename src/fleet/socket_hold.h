#pragma once

#include <httplib.h>

#include <mutex>

namespace lanspotter {

// A second handle on a client's socket from before it connects, so that another thread can end
// the connection attempt: the client's own stop() reaches a socket only once it is connected.
// The handle keeps the socket itself open, so an abort never reaches another socket that took
// the number after the client closed it. Where the platform offers no such handle (Windows),
// the connection time-out alone ends an attempt.
class SocketHold {
 public:
  SocketHold() = default;
  ~SocketHold();
  SocketHold(const SocketHold&) = delete;
  SocketHold& operator=(const SocketHold&) = delete;

  // For the client's socket options: called with each socket before it connects. A socket
  // taken after Abort is ended at once.
  void Take(socket_t socket);
  // Ends the attempt of the socket taken, and of every one taken later; any thread.
  void Abort();

 private:
  void ReleaseLocked();

  std::mutex mutex_;
  socket_t held_ = INVALID_SOCKET;
  bool aborted_ = false;
};

}  // namespace lanspotter
