#include "agent/retained_sync.h"

namespace lanspotter::agent {

std::vector<std::pair<std::string, std::string>> RetainedSync::Changes(
    const RetainedMessages& wanted) {
  std::vector<std::pair<std::string, std::string>> changes;
  for (const auto& [topic, payload] : sent_) {
    if (!wanted.contains(topic) && !payload.empty()) {
      changes.emplace_back(topic, std::string());
    }
  }
  for (const auto& [topic, payload] : wanted) {
    const auto it = sent_.find(topic);
    if (it == sent_.end() || it->second != payload) {
      changes.emplace_back(topic, payload);
    }
  }
  sent_ = wanted;
  return changes;
}

}  // namespace lanspotter::agent
