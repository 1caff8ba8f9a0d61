#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lanspotter {

// One-letter levels of LogEvent.
namespace LogLevel {
inline constexpr char Info = 'i';
inline constexpr char Warning = 'w';
inline constexpr char Error = 'e';
inline constexpr char Debug = 'b';
inline constexpr char Highlight = 'g';
}  // namespace LogLevel

// "hhnnss [l] tag: text" for the given local time.
std::string FormatLogLine(const std::tm& localTime, char level, std::string_view tag,
                          std::string_view text);

// The in-memory store of log lines, shared by the GUI thread and the UDP listener thread.
class EventLogStore {
 public:
  // Past this many entries the next append first empties the store (a bulk clear, not trimming).
  static constexpr std::size_t kClearAbove = 1000;

  // Called under the store's lock after every append, so that consumers see the lines in the
  // order they were written. It must not log itself; it may copy the line or post a call.
  // `cleared` says that the append emptied the store first.
  using Observer = std::function<void(const std::string& line, std::size_t count, bool cleared)>;
  // The local time of an append; read under the store's lock, so that the stamps of the lines
  // never run backwards, whichever thread writes.
  using Clock = std::function<std::tm()>;

  void Append(char level, std::string_view tag, std::string_view text);
  void AppendAt(const std::tm& localTime, char level, std::string_view tag, std::string_view text);

  // How many entries the store holds and how many times it was emptied, read together: a
  // reader that kept the clears of an earlier read knows from a higher number that the rows it
  // saw then are gone.
  struct Extent {
    std::size_t count = 0;
    std::uint64_t clears = 0;
  };

  std::size_t Count() const;
  Extent CurrentExtent() const;
  // The entry at `index`, or an empty text when the index is no longer valid.
  std::string At(std::size_t index) const;
  std::vector<std::string> Lines() const;

  void SetObserver(Observer observer);
  // Replaces the local clock; an empty clock restores it. For tests of the stamps' order.
  void SetClock(Clock clock);
  // Empties the store without notice (counted as a clear); for a fresh start in tests and tools.
  void Reset();

 private:
  void AppendLocked(const std::tm& localTime, char level, std::string_view tag,
                    std::string_view text);

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::uint64_t clears_ = 0;
  Observer observer_;
  Clock clock_;
};

EventLogStore& EventLog();

// Appends one entry to the global store, stamped with the local time of the call.
void LogEvent(char level, std::string_view tag, std::string_view text);

// Whether an append scrolls the console to the newest entry.
inline std::atomic<bool> LogAutoScroll{true};

}  // namespace lanspotter
