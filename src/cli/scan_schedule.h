#pragma once

#include <chrono>
#include <optional>

namespace lanspotter::cli {

// What a scan does next, decided from the clock alone so that the rules are testable without
// sockets.
struct ScanStep {
  enum class Kind { Wait, Ping, EndQuiet, EndDeadline };
  Kind kind;
  std::chrono::steady_clock::time_point until{};  // for Wait: when to decide again
};

// The scan ends at `deadline` (its upper bound) or once the LAN is quiet (`quietAt`, nothing
// while the listener is busy), whichever comes first; before that a PING round is due at
// `nextRound`. While the listener is busy the decision is taken again after `busyPoll`.
ScanStep NextScanStep(std::chrono::steady_clock::time_point now,
                      std::chrono::steady_clock::time_point deadline,
                      std::chrono::steady_clock::time_point nextRound,
                      std::optional<std::chrono::steady_clock::time_point> quietAt,
                      std::chrono::steady_clock::duration busyPoll);

}  // namespace lanspotter::cli
