#include "diag/event_log.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "diag/local_time.h"

namespace lanspotter {

std::string FormatLogLine(const std::tm& localTime, char level, std::string_view tag,
                          std::string_view text) {
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d", localTime.tm_hour % 100,
                localTime.tm_min % 100, localTime.tm_sec % 100);
  std::string line;
  line.reserve(6 + 4 + tag.size() + 2 + text.size());
  line.append(stamp).append(" [").append(1, level).append("] ");
  line.append(tag).append(": ").append(text);
  return line;
}

std::string ConsoleLineText(std::string_view line) {
  const bool stamped =
      line.size() >= 7 && line[6] == ' ' &&
      std::all_of(line.begin(), line.begin() + 6, [](char c) { return c >= '0' && c <= '9'; });
  if (!stamped) {
    return std::string(line);
  }
  std::string shown;
  shown.reserve(line.size() + 2);
  shown.append(line.substr(0, 2)).append(":").append(line.substr(2, 2)).append(":");
  return shown.append(line.substr(4));
}

void EventLogStore::Append(char level, std::string_view tag, std::string_view text) {
  std::lock_guard lock(mutex_);
  // The time is read inside the lock: a thread that read it outside could be overtaken by the
  // other one at a second boundary and append an older stamp after a newer one.
  AppendLocked(clock_ ? clock_() : LocalTimeNow(), level, tag, text);
}

void EventLogStore::AppendAt(const std::tm& localTime, char level, std::string_view tag,
                             std::string_view text) {
  std::lock_guard lock(mutex_);
  AppendLocked(localTime, level, tag, text);
}

void EventLogStore::AppendLocked(const std::tm& localTime, char level, std::string_view tag,
                                 std::string_view text) {
  std::string line = FormatLogLine(localTime, level, tag, text);
  bool dropped = false;
  if (lines_.size() >= kKeep) {
    lines_.pop_front();
    ++first_;
    dropped = true;
  }
  lines_.push_back(std::move(line));
  if (observer_) {
    observer_(lines_.back(), lines_.size(), dropped);
  }
}

std::size_t EventLogStore::Count() const {
  std::lock_guard lock(mutex_);
  return lines_.size();
}

EventLogStore::Extent EventLogStore::CurrentExtent() const {
  std::lock_guard lock(mutex_);
  return {lines_.size(), clears_, first_};
}

std::string EventLogStore::At(std::size_t index) const {
  std::lock_guard lock(mutex_);
  return index < lines_.size() ? lines_[index] : std::string();
}

std::string EventLogStore::Numbered(std::uint64_t number) const {
  std::lock_guard lock(mutex_);
  return number >= first_ && number - first_ < lines_.size() ? lines_[number - first_]
                                                             : std::string();
}

std::vector<std::string> EventLogStore::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

void EventLogStore::SetObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void EventLogStore::SetClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

void EventLogStore::Reset() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  first_ = 0;
  ++clears_;
}

EventLogStore& EventLog() {
  static EventLogStore store;
  return store;
}

void LogEvent(char level, std::string_view tag, std::string_view text) {
  EventLog().Append(level, tag, text);
}

}  // namespace lanspotter
