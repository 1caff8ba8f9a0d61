#include "discovery/feeder_probe_worker.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "diag/event_log.h"

namespace lanspotter {

FeederProbeWorker::FeederProbeWorker(FeederProbeParts parts, Probe probe, std::size_t threads,
                                     std::size_t capacity)
    : parts_(parts),
      probe_(probe ? std::move(probe)
                   : Probe([parts](const std::string& sender, ProbeCancel& cancel) {
                       ProbeFeederPage(parts, sender, &cancel);
                     })),
      threadCount_(std::max<std::size_t>(threads, 1)),
      capacity_(capacity),
      state_(std::make_shared<State>()) {}

FeederProbeWorker::~FeederProbeWorker() {
  Stop();
  for (std::thread& thread : stragglers_) {
    thread.join();
  }
}

std::shared_ptr<FeederProbeWorker::State> FeederProbeWorker::CurrentState() const {
  std::lock_guard lock(control_);
  return state_;
}

void FeederProbeWorker::Request(const std::string& sender) {
  if (!parts_.enabled.load()) {
    return;
  }
  // Asked before the worker's lock: no lock is held while calling into the registry.
  const bool listed = parts_.registry.Contains(sender);
  {
    std::lock_guard control(control_);
    std::lock_guard lock(state_->mutex);
    if (state_->cycle.contains(sender)) {
      return;
    }
    auto& queue = state_->queue;
    if (listed && queue.size() >= capacity_) {
      const auto unlisted = std::find_if(queue.rbegin(), queue.rend(),
                                         [](const auto& entry) { return !entry.second; });
      if (unlisted != queue.rend()) {
        CountDroppedLocked(*state_, unlisted->first, queue.size());
        state_->pending.erase(unlisted->first);
        queue.erase(std::next(unlisted).base());
      }
    }
    if (queue.size() < capacity_) {
      if (listed) {
        const auto firstUnlisted = std::find_if(queue.begin(), queue.end(),
                                                [](const auto& entry) { return !entry.second; });
        queue.emplace(firstUnlisted, sender, true);
      } else {
        queue.emplace_back(sender, false);
      }
      state_->pending.insert(sender);
      state_->cycle.insert(sender);
      if (threads_.empty()) {
        state_->running = threadCount_;
        for (std::size_t i = 0; i < threadCount_; ++i) {
          threads_.emplace_back(&FeederProbeWorker::Run, state_, std::cref(probe_));
        }
      }
      state_->wake.notify_one();
      return;
    }
    CountDroppedLocked(*state_, sender, queue.size());
  }
}

void FeederProbeWorker::CountDroppedLocked(State& state, const std::string& sender,
                                           std::size_t waiting) {
  if (state.dropped++ == 0) {
    state.firstDropped = sender;
    state.waitingAtDrop = waiting;
  }
}

void FeederProbeWorker::Run(const std::shared_ptr<State>& state, const Probe& probe) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->stopping) {
      break;
    }
    const std::string sender = std::move(state->queue.front().first);
    state->queue.pop_front();
    auto cancel = std::make_shared<ProbeCancel>();
    state->inFlight.push_back(cancel);
    lock.unlock();
    probe(sender, *cancel);
    lock.lock();
    std::erase(state->inFlight, cancel);
    state->pending.erase(sender);
    state->idle.notify_all();
  }
  --state->running;
  state->idle.notify_all();
}

void FeederProbeWorker::NewCycle() {
  const std::shared_ptr<State> state = CurrentState();
  std::size_t dropped = 0;
  std::string first;
  std::size_t waiting = 0;
  {
    std::lock_guard lock(state->mutex);
    // What is still queued or in flight stays de-duplicated.
    state->cycle = state->pending;
    dropped = std::exchange(state->dropped, 0);
    first = std::move(state->firstDropped);
    waiting = state->waitingAtDrop;
  }
  if (dropped > 0) {
    LogEvent(
        LogLevel::Warning, "DecodeF",
        first + ": probe queue full (" + std::to_string(waiting) + " waiting), request dropped" +
            (dropped > 1 ? " with " + std::to_string(dropped - 1) + " more in this cycle" : ""));
  }
}

void FeederProbeWorker::Stop() {
  std::shared_ptr<State> state;
  std::vector<std::thread> threads;
  {
    std::lock_guard control(control_);
    state = std::exchange(state_, std::make_shared<State>());
    threads.swap(threads_);
  }
  bool ended = false;
  {
    std::unique_lock lock(state->mutex);
    state->stopping = true;
    for (const auto& [sender, listed] : state->queue) {
      state->pending.erase(sender);
    }
    state->queue.clear();
    for (const auto& cancel : state->inFlight) {
      cancel->Cancel();
    }
    state->wake.notify_all();
    state->idle.notify_all();
    ended = state->idle.wait_for(lock, kStopGrace, [&] { return state->running == 0; });
  }
  if (!ended) {
    std::lock_guard control(control_);
    std::move(threads.begin(), threads.end(), std::back_inserter(stragglers_));
    return;
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

bool FeederProbeWorker::WaitIdle(std::chrono::milliseconds timeout) {
  const std::shared_ptr<State> state = CurrentState();
  std::unique_lock lock(state->mutex);
  return state->idle.wait_for(lock, timeout, [&] { return state->pending.empty(); });
}

std::size_t FeederProbeWorker::Pending() const {
  const std::shared_ptr<State> state = CurrentState();
  std::lock_guard lock(state->mutex);
  return state->pending.size();
}

}  // namespace lanspotter
