#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "cli/stop_signal.h"

namespace lanspotter::cli {

namespace {

int gPipe[2] = {-1, -1};
struct sigaction gOldInt {};
struct sigaction gOldTerm {};

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("cannot create the signal pipe");
  }
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &gOldInt);
  sigaction(SIGTERM, &action, &gOldTerm);
}

StopSignal::~StopSignal() {
  sigaction(SIGINT, &gOldInt, nullptr);
  sigaction(SIGTERM, &gOldTerm, nullptr);
  close(gPipe[0]);
  close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

bool StopSignal::Wait(std::chrono::milliseconds timeout) {
  if (stopped_) {
    return true;
  }
  pollfd fd{gPipe[0], POLLIN, 0};
  const int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
  // EINTR: the signal came during the wait, and its byte is in the pipe for the next call.
  if (ready > 0) {
    char byte = 0;
    while (read(gPipe[0], &byte, 1) > 0) {
    }
    stopped_ = true;
  }
  return stopped_;
}

}  // namespace lanspotter::cli
