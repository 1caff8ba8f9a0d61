#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lanspotter::agent {

// One rendered page shared by every request within a second of its rendering: parallel scrapes
// cost one rendering and hold one copy of the text, however many there are.
class RenderCache {
 public:
  using Render = std::function<std::string()>;
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kMaxAge{1};

  explicit RenderCache(Render render) : render_(std::move(render)) {}

  // The text rendered less than kMaxAge before `now`, or a new rendering.
  std::shared_ptr<const std::string> Get(Clock::time_point now = Clock::now());

 private:
  Render render_;
  std::mutex mutex_;
  std::shared_ptr<const std::string> text_;
  std::optional<Clock::time_point> renderedAt_;
};

}  // namespace lanspotter::agent
