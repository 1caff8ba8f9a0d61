#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>

namespace lanspotter::test {

// Moves the calling thread into a network namespace, and back when it goes. Sockets opened
// on this thread meanwhile (a window's, a test server's) live in that namespace for good.
class ThreadInNamespace {
 public:
  explicit ThreadInNamespace(const std::string& name)
      : home_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    const int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
    if (target >= 0) {
      close(target);
    }
  }
  ~ThreadInNamespace() {
    if (entered_) {
      setns(home_, CLONE_NEWNET);
    }
    if (home_ >= 0) {
      close(home_);
    }
  }
  ThreadInNamespace(const ThreadInNamespace&) = delete;
  ThreadInNamespace& operator=(const ThreadInNamespace&) = delete;
  bool Entered() const { return entered_; }

 private:
  int home_;
  bool entered_ = false;
};

}  // namespace lanspotter::test
