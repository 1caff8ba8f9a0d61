#include "fleet/alert_sender.h"

#include <algorithm>

#include "diag/event_log.h"

namespace lanspotter {

namespace {

constexpr std::string_view kTag = "Alerts";

}  // namespace

AlertSender::AlertSender(AlertSettings settings)
    : settings_(std::move(settings)), worker_([this] { Run(); }) {}

AlertSender::~AlertSender() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  deadline_ = Clock::now() + settings_.finalFlush;
  wake_.notify_all();
  // The worker delivers what is queued until the deadline; a request still going then is
  // stopped, also while it connects, and stopped again until it has ended.
  wake_.wait_until(lock, deadline_, [this] { return finished_; });
  while (inFlight_ != nullptr) {
    inFlight_->Stop();
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock.lock();
  }
  lock.unlock();
  worker_.join();
}

void AlertSender::Send(const std::vector<FleetEvent>& events) {
  bool added = false;
  {
    std::lock_guard lock(mutex_);
    for (const FleetEvent& event : events) {
      if (!settings_.kinds.Has(event.kind)) {
        continue;
      }
      if (queue_.empty()) {
        firstQueued_ = Clock::now();
      }
      queue_.push_back(event);
      added = true;
    }
    TrimLocked();
  }
  if (added) {
    wake_.notify_all();
  }
}

AlertCounters AlertSender::Counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

void AlertSender::TrimLocked() {
  if (queue_.size() <= settings_.queueLimit) {
    return;
  }
  const std::size_t excess = queue_.size() - settings_.queueLimit;
  if (counters_.dropped == 0) {
    LogEvent(LogLevel::Warning, kTag,
             "the alert queue is full: the oldest events are dropped until " +
                 settings_.target.Where() + " takes them");
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(excess));
  counters_.dropped += excess;
  untold_ += excess;
}

void AlertSender::Run() {
  std::unique_lock lock(mutex_);
  bool failing = false;
  // Why the last attempt at the end did not deliver, once it failed.
  std::string lastFault;
  bool endFailed = false;
  for (;;) {
    if (stopping_) {
      // At the end, what is queued goes at once, until the deadline or the first failure.
      if (queue_.empty() || endFailed || Clock::now() >= deadline_) {
        break;
      }
    } else if (queue_.empty()) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      continue;
    } else {
      const Clock::time_point due =
          std::max(nextRequest_, firstQueued_ + std::chrono::milliseconds(settings_.gather));
      if (Clock::now() < due) {
        wake_.wait_until(lock, due, [this] { return stopping_; });
        continue;
      }
    }
    const bool last = stopping_;
    const std::chrono::milliseconds timeout =
        last ? std::min(settings_.timeout,
                        std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()))
             : settings_.timeout;
    const std::size_t count = std::min(queue_.size(), settings_.perRequest);
    std::vector<FleetEvent> batch(queue_.begin(),
                                  queue_.begin() + static_cast<std::ptrdiff_t>(count));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
    const std::uint64_t told = untold_;
    untold_ = 0;
    const std::string body = AlertBody(batch, settings_.format, told);
    lock.unlock();
    const AlertAnswer answer =
        PostAlert(settings_.target, body, settings_.format, timeout, [this](AlertRequest* client) {
          std::lock_guard guard(mutex_);
          inFlight_ = client;
          // Past the deadline nothing more may start.
          if (client != nullptr && stopping_ && Clock::now() >= deadline_) {
            client->Stop();
          }
        });
    lock.lock();
    ++counters_.requests;
    const Clock::time_point now = Clock::now();
    if (answer.Ok()) {
      counters_.eventsSent += batch.size();
      retryDelay_ = std::chrono::milliseconds(0);
      if (failing) {
        LogEvent(LogLevel::Info, kTag, settings_.target.Where() + " takes alerts again");
        failing = false;
      }
    } else if (answer.Retry()) {
      ++counters_.failedRequests;
      // Back in front, before what came meanwhile, which then goes with it.
      queue_.insert(queue_.begin(), batch.begin(), batch.end());
      untold_ += told;
      TrimLocked();
      retryDelay_ = std::clamp(retryDelay_ * 2, settings_.interval, settings_.longestRetry);
      lastFault = answer.answered
                      ? settings_.target.Where() + " answered HTTP " + std::to_string(answer.status)
                      : answer.error;
      if (!failing && !stopping_) {
        LogEvent(LogLevel::Error, kTag, "alerts not delivered, trying again: " + lastFault);
        failing = true;
      }
    } else {
      ++counters_.failedRequests;
      counters_.refused += batch.size();
      LogEvent(LogLevel::Error, kTag,
               settings_.target.Where() + " refused " + std::to_string(batch.size()) +
                   " alert event(s) with HTTP " + std::to_string(answer.status) +
                   ": they are dropped");
      retryDelay_ = std::chrono::milliseconds(0);
      lastFault = settings_.target.Where() + " answered HTTP " + std::to_string(answer.status);
    }
    nextRequest_ = now + (answer.Ok() || !answer.Retry() ? settings_.interval : retryDelay_);
    endFailed = last && !answer.Ok();
  }
  if (!queue_.empty()) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(settings_.finalFlush).count();
    LogEvent(LogLevel::Error, kTag,
             std::to_string(queue_.size()) + " alert event(s) not delivered at the end: " +
                 (endFailed && Clock::now() < deadline_
                      ? lastFault
                      : settings_.target.Where() + " did not take them within " +
                            std::to_string(seconds) + " s"));
  }
  finished_ = true;
  wake_.notify_all();
}

}  // namespace lanspotter
