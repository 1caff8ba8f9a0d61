#include "agent/render_cache.h"

namespace lanspotter::agent {

std::shared_ptr<const std::string> RenderCache::Get(Clock::time_point now) {
  // Held while rendering: a second caller waits for that rendering instead of making its own.
  std::lock_guard lock(mutex_);
  if (!text_ || !renderedAt_ || now - *renderedAt_ >= kMaxAge) {
    text_ = std::make_shared<const std::string>(render_());
    renderedAt_ = now;
  }
  return text_;
}

}  // namespace lanspotter::agent
