#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace lanspotter::cli {

// When the endpoint last took a datagram, and whether it is handling one now: what the scanner
// watches to know that the LAN has gone quiet. Begin and End run on the listener thread, the
// rest on any thread.
class ListenerActivity {
 public:
  using Clock = std::chrono::steady_clock;

  void Begin();
  void End();

  // When the LAN counts as quiet if nothing more arrives: `settle` after the later of `since`
  // and the end of the last datagram's handling. Nothing while a datagram is being handled:
  // the listener is then busy (a feeder probe may take a second), and datagrams that arrive
  // meanwhile wait in the socket unseen.
  std::optional<Clock::time_point> QuietAt(Clock::time_point since, Clock::duration settle) const;

 private:
  std::atomic<int> busy_{0};
  std::atomic<Clock::rep> last_{Clock::time_point::min().time_since_epoch().count()};
};

}  // namespace lanspotter::cli
