#include "cli/listener_activity.h"

#include <algorithm>

namespace lanspotter::cli {

void ListenerActivity::Begin() {
  busy_.fetch_add(1, std::memory_order_acq_rel);
}

void ListenerActivity::End() {
  last_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
  busy_.fetch_sub(1, std::memory_order_acq_rel);
}

std::optional<ListenerActivity::Clock::time_point> ListenerActivity::QuietAt(
    Clock::time_point since, Clock::duration settle) const {
  if (busy_.load(std::memory_order_acquire) > 0) {
    return std::nullopt;
  }
  const Clock::time_point last{Clock::duration(last_.load(std::memory_order_acquire))};
  return std::max(since, last) + settle;
}

}  // namespace lanspotter::cli
