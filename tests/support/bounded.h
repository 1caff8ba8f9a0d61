#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace lanspotter::test {

// Runs `work` on a thread of its own and waits at most `limit` for it. A run that takes longer
// is left behind, so that a hang fails the test instead of holding the whole suite; `work`
// must therefore own what it uses (shared pointers, copies).
template <class Work>
bool FinishesWithin(std::chrono::milliseconds limit, Work work) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::thread([done, work = std::move(work)]() mutable {
    work();
    done->set_value();
  }).detach();
  return finished.wait_for(limit) == std::future_status::ready;
}

}  // namespace lanspotter::test
