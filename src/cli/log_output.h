#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace lanspotter::cli {

// Hooks the event log to `err` for as long as it lives, each line as TerminalText shows it:
// the log carries datagram texts and device fields, which must not act on a terminal.
// A writer thread of its own writes the lines, so that a slow terminal or pipe never slows the
// thread that logs (the datagram handler among them). At most `capacity` lines and
// kQueuedBytes bytes wait for it; the lines past that are dropped and their count written once
// the writer caught up.
//
// Under systemd (JOURNAL_STREAM set: standard error is the journal), each line starts with its
// level as a syslog priority ("<3>" error ... "<7>" debug), which the journal stores as the
// entry's priority and strips from the text.
class LogToStream {
 public:
  static constexpr std::size_t kQueuedLines = 8192;
  // Lines carry datagram texts of up to 8 KiB.
  static constexpr std::size_t kQueuedBytes = 4 * 1024 * 1024;

  explicit LogToStream(std::ostream& err, std::size_t capacity = kQueuedLines);
  // Unhooks the log, then writes what is still queued before it returns.
  ~LogToStream();
  LogToStream(const LogToStream&) = delete;
  LogToStream& operator=(const LogToStream&) = delete;

 private:
  void Queue(const std::string& line);
  void Write();
  void WriteLine(const std::string& line);

  std::ostream& err_;
  const std::size_t capacity_;
  // Read once at the start: standard error is the journal.
  const bool journal_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::string> lines_;
  std::size_t queuedBytes_ = 0;
  std::uint64_t dropped_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

// The syslog priority prefix of a formatted log line, from its level letter: "<3>" error, "<4>"
// warning, "<5>" highlight, "<6>" info and anything unknown, "<7>" debug.
std::string_view JournalPriority(std::string_view line);

// "<3>" when standard error is the journal (JOURNAL_STREAM set), else nothing: for the error
// lines the scanner writes itself, so that the journal files them as errors.
std::string_view JournalErrorPrefix();

// The line that stands for `dropped` log lines the output could not take in time.
std::string DroppedLogLinesText(std::uint64_t dropped);

}  // namespace lanspotter::cli
