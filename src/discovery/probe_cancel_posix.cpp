#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "discovery/feeder_probe.h"

namespace lanspotter {

ProbeCancel::~ProbeCancel() {
  Unwatch();
}

void ProbeCancel::Cancel() {
  std::lock_guard lock(mutex_);
  canceled_ = true;
  // Shutting the socket down wakes the client wherever it waits: in connect, or in a read.
  if (socket_ != kNoSocket) {
    shutdown(socket_, SHUT_RDWR);
  }
}

bool ProbeCancel::Canceled() const {
  std::lock_guard lock(mutex_);
  return canceled_;
}

void ProbeCancel::Watch(NativeSocket socket) {
  // A cancel shuts the write side as well, and the request may still be written after it; the
  // HTTP library sends without MSG_NOSIGNAL, so that write would raise SIGPIPE and end the whole
  // program. Blocked on the requesting thread (the one that watches), the write fails with EPIPE
  // instead and the signal stays pending there, never delivered.
  sigset_t brokenPipe;
  sigemptyset(&brokenPipe);
  sigaddset(&brokenPipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);

  std::lock_guard lock(mutex_);
  if (socket_ != kNoSocket) {
    close(socket_);
    socket_ = kNoSocket;
  }
  if (canceled_) {
    // Canceled between the probe's last look and this request's start: end it before it begins.
    shutdown(socket, SHUT_RDWR);
    return;
  }
  socket_ = fcntl(socket, F_DUPFD_CLOEXEC, 0);
}

void ProbeCancel::Unwatch() {
  std::lock_guard lock(mutex_);
  if (socket_ != kNoSocket) {
    close(socket_);
    socket_ = kNoSocket;
  }
}

}  // namespace lanspotter
