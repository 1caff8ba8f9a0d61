#pragma once

#include <chrono>

namespace lanspotter::cli {

// Catches SIGINT and SIGTERM for as long as it lives (one at a time) and lets a loop wait for
// them. The handler only writes one byte to a pipe; everything else happens in Wait.
class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Waits up to `timeout`; true once SIGINT or SIGTERM has come (now or earlier).
  bool Wait(std::chrono::milliseconds timeout);

 private:
  bool stopped_ = false;
};

}  // namespace lanspotter::cli
