#pragma once

#include <string>
#include <utility>
#include <vector>

#include "agent/home_assistant.h"

namespace lanspotter::agent {

// What the broker holds of ours, as far as we sent it: so that a round publishes only what
// changed, and a topic that is no longer wanted is emptied (which removes a retained message,
// and a Home Assistant entity with it).
class RetainedSync {
 public:
  // The messages that bring the broker from what was sent before to `wanted`, an empty payload
  // for a topic to empty; taken as sent.
  std::vector<std::pair<std::string, std::string>> Changes(const RetainedMessages& wanted);
  // After a new connection the broker may hold nothing of ours: everything goes again.
  void Forget() { sent_.clear(); }
  // What was sent last on `topic`; nullptr when nothing was.
  const std::string* Sent(const std::string& topic) const {
    const auto it = sent_.find(topic);
    return it == sent_.end() ? nullptr : &it->second;
  }

 private:
  RetainedMessages sent_;
};

}  // namespace lanspotter::agent
