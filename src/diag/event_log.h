#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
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

// A log line as the console shows it: the time as "hh:nn:ss", the rest as it is. The log file
// keeps the stored form; a line that does not start with a time is shown unchanged.
std::string ConsoleLineText(std::string_view line);

// The in-memory store of log lines, shared by the GUI thread and the UDP listener thread.
class EventLogStore {
 public:
  // The store keeps the newest this many entries: an append to a full store drops the oldest,
  // so that an error stays readable however busy the network is.
  static constexpr std::size_t kKeep = 1000;

  // Called under the store's lock after every append, so that consumers see the lines in the
  // order they were written. It must not log itself; it may copy the line or post a call.
  // `dropped` says that the append dropped the oldest entry.
  using Observer = std::function<void(const std::string& line, std::size_t count, bool dropped)>;
  // The local time of an append; read under the store's lock, so that the stamps of the lines
  // never run backwards, whichever thread writes.
  using Clock = std::function<std::tm()>;

  void Append(char level, std::string_view tag, std::string_view text);
  void AppendAt(const std::tm& localTime, char level, std::string_view tag, std::string_view text);

  // How many entries the store holds, the number of its oldest one (entries are numbered from
  // 0 in the order they came, on since the last emptying) and how many times it was emptied,
  // read together: a reader that kept an earlier read knows which of the rows it saw then are
  // gone.
  struct Extent {
    std::size_t count = 0;
    std::uint64_t clears = 0;
    std::uint64_t first = 0;
  };

  std::size_t Count() const;
  Extent CurrentExtent() const;
  // The entry at `index`, or an empty text when the index is no longer valid.
  std::string At(std::size_t index) const;
  // The entry with this number (see Extent), or an empty text when it was dropped.
  std::string Numbered(std::uint64_t number) const;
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
  std::deque<std::string> lines_;
  std::uint64_t clears_ = 0;
  std::uint64_t first_ = 0;
  Observer observer_;
  Clock clock_;
};

EventLogStore& EventLog();

// Appends one entry to the global store, stamped with the local time of the call.
void LogEvent(char level, std::string_view tag, std::string_view text);

}  // namespace lanspotter
