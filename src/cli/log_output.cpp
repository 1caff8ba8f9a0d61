#include "cli/log_output.h"

#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "diag/event_log.h"
#include "diag/local_time.h"
#include "util/terminal_text.h"

namespace lanspotter::cli {

std::string_view JournalPriority(std::string_view line) {
  // "hhnnss [l] ...": the level letter follows the stamp and the bracket.
  constexpr std::size_t kLevelAt = 8;
  const char level = line.size() > kLevelAt ? line[kLevelAt] : LogLevel::Info;
  switch (level) {
    case LogLevel::Error:
      return "<3>";
    case LogLevel::Warning:
      return "<4>";
    case LogLevel::Highlight:
      return "<5>";
    case LogLevel::Debug:
      return "<7>";
    default:
      return "<6>";
  }
}

std::string_view JournalErrorPrefix() {
  return std::getenv("JOURNAL_STREAM") != nullptr ? "<3>" : "";
}

std::string DroppedLogLinesText(std::uint64_t dropped) {
  return FormatLogLine(LocalTimeNow(), LogLevel::Warning, "log",
                       std::to_string(dropped) + (dropped == 1 ? " line" : " lines") +
                           " dropped: the output could not keep up");
}

LogToStream::LogToStream(std::ostream& err, std::size_t capacity)
    : err_(err),
      capacity_(capacity == 0 ? 1 : capacity),
      journal_(std::getenv("JOURNAL_STREAM") != nullptr),
      writer_([this] { Write(); }) {
  EventLog().SetObserver([this](const std::string& line, std::size_t, bool) { Queue(line); });
}

LogToStream::~LogToStream() {
  // Under the log's lock: once this returns, no append reaches Queue any more.
  EventLog().SetObserver({});
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  writer_.join();
}

void LogToStream::Queue(const std::string& line) {
  {
    std::lock_guard lock(mutex_);
    if (lines_.size() >= capacity_ || queuedBytes_ + line.size() > kQueuedBytes) {
      ++dropped_;
      return;
    }
    queuedBytes_ += line.size();
    lines_.push_back(line);
  }
  queued_.notify_one();
}

void LogToStream::WriteLine(const std::string& line) {
  if (journal_) {
    err_ << JournalPriority(line);
  }
  err_ << line << '\n';
}

void LogToStream::Write() {
  std::deque<std::string> batch;
  for (;;) {
    std::uint64_t dropped = 0;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return stopping_ || !lines_.empty() || dropped_ > 0; });
      if (lines_.empty() && dropped_ == 0) {
        return;
      }
      batch.swap(lines_);
      queuedBytes_ = 0;
      dropped = std::exchange(dropped_, 0);
    }
    // The lines dropped came after every line of this batch: the queue was full with them.
    // One event per line: TerminalText escapes line breaks in the text.
    for (const std::string& line : batch) {
      WriteLine(TerminalText(line));
    }
    if (dropped > 0) {
      WriteLine(DroppedLogLinesText(dropped));
    }
    err_ << std::flush;
    batch.clear();
  }
}

}  // namespace lanspotter::cli
