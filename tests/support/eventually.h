#pragma once

#include <chrono>
#include <thread>

namespace lanspotter::test {

// Waits until `done` holds, within a bound that only a hang exceeds; false when it never did.
template <typename Done>
bool Eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10),
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace lanspotter::test
