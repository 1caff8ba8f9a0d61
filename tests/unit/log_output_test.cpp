#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/log_output.h"
#include "diag/event_log.h"
#include "support/log_line.h"
#include "support/scoped_env.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

// A stream buffer standing for a terminal that does not read: every write waits until the
// gate opens. It tells which threads wrote and when a write is waiting.
class GatedBuffer : public std::streambuf {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitUntilAWriteWaits() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return waiting_; });
  }
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  std::vector<std::thread::id> Writers() {
    std::lock_guard lock(mutex_);
    return writers_;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::unique_lock lock(mutex_);
    Enter();
    // Bounded only so that a writer that blocks the logging thread fails instead of hanging.
    changed_.wait_for(lock, 10s, [this] { return open_; });
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      const char ch = traits_type::to_char_type(c);
      xsputn(&ch, 1);
    }
    return traits_type::not_eof(c);
  }

 private:
  void Enter() {
    if (writers_.empty() || writers_.back() != std::this_thread::get_id()) {
      writers_.push_back(std::this_thread::get_id());
    }
    waiting_ = true;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool waiting_ = false;
  std::string text_;
  std::vector<std::thread::id> writers_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(WithoutTime(line));
  }
  return lines;
}

class LogToStreamTest : public CoreTest {};

// Standard error that takes nothing must not hold up the thread that logs: it queues up to its
// bound and counts the rest, and the count follows the lines once the output takes them again.
TEST_F(LogToStreamTest, AStalledOutputNeverHoldsUpTheLoggingThread) {
  struct Case {
    std::size_t capacity;
    int overflow;
    std::string dropped;
  };
  const Case cases[] = {
      {1, 0, ""},
      {4, 1, "[w] log: 1 line dropped: the output could not keep up"},
      {16, 500, "[w] log: 500 lines dropped: the output could not keep up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    EventLog().Reset();
    GatedBuffer buffer;
    std::ostream err(&buffer);
    std::optional<cli::LogToStream> log;
    log.emplace(err, c.capacity);
    // The writer takes the first line and waits in the output with it.
    LogEvent(LogLevel::Info, "RX", "line 0");
    ASSERT_TRUE(buffer.WaitUntilAWriteWaits());
    const int more = static_cast<int>(c.capacity) + c.overflow;
    for (int i = 1; i <= more; ++i) {
      LogEvent(LogLevel::Info, "RX", "line " + std::to_string(i));
    }
    // Every append returned while the output still waits.
    const std::string beforeOpen = buffer.Text();
    buffer.Open();
    log.reset();
    EXPECT_EQ(beforeOpen, "");
    std::vector<std::string> expected;
    for (int i = 0; i <= static_cast<int>(c.capacity); ++i) {
      expected.push_back("[i] RX: line " + std::to_string(i));
    }
    if (!c.dropped.empty()) {
      expected.push_back(c.dropped);
    }
    EXPECT_EQ(Lines(buffer.Text()), expected);
    const std::vector<std::thread::id> writers = buffer.Writers();
    ASSERT_EQ(writers.size(), 1u);
    EXPECT_NE(writers[0], std::this_thread::get_id());
  }
}

// Long lines (datagram texts) bound the queue by their bytes as well.
TEST_F(LogToStreamTest, TheQueueIsBoundedByBytesToo) {
  GatedBuffer buffer;
  std::ostream err(&buffer);
  std::optional<cli::LogToStream> log;
  log.emplace(err);
  LogEvent(LogLevel::Info, "RX", "first");
  ASSERT_TRUE(buffer.WaitUntilAWriteWaits());
  const std::string big(1024 * 1024, 'x');
  for (int i = 0; i < 10; ++i) {
    LogEvent(LogLevel::Info, "RX", big);
  }
  buffer.Open();
  log.reset();
  const std::vector<std::string> lines = Lines(buffer.Text());
  // Three of a megabyte and a few bytes each fit in the 4 MiB.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "[i] RX: first");
  EXPECT_EQ(lines[3], "[i] RX: " + big);
  EXPECT_EQ(lines[4], "[w] log: 7 lines dropped: the output could not keep up");
}

// Lines written after a drop show up again, and what is logged until the end is written.
TEST_F(LogToStreamTest, WritesEveryLineInOrderWhenTheOutputKeepsUp) {
  std::ostringstream err;
  {
    cli::LogToStream log(err, 4);
    for (int i = 0; i < 3; ++i) {
      LogEvent(LogLevel::Warning, "ping", "\x1b[2J" + std::to_string(i));
    }
  }
  EXPECT_EQ(Lines(err.str()), (std::vector<std::string>{
                                  "[w] ping: \\x1b[2J0",
                                  "[w] ping: \\x1b[2J1",
                                  "[w] ping: \\x1b[2J2",
                              }));
}

// Under systemd each event is one journal entry whose priority comes from the line's level; on
// a terminal the lines stay as they are.
TEST_F(LogToStreamTest, StartsEachLineWithItsSyslogPriorityOnlyUnderTheJournal) {
  struct Case {
    std::optional<std::string> journalStream;
    std::vector<std::string> lines;  // without the time stamp
  };
  const Case cases[] = {
      {std::nullopt,
       {"[e] a: failed", "[w] b: late", "[i] c: two\\x0alines", "[b] d: detail", "[g] e: note"}},
      {"8:12345",
       {"<3>[e] a: failed", "<4>[w] b: late", "<6>[i] c: two\\x0alines", "<7>[b] d: detail",
        "<5>[g] e: note"}},
  };
  for (const Case& c : cases) {
    std::optional<ScopedEnv> env;
    if (c.journalStream) {
      env.emplace("JOURNAL_STREAM", *c.journalStream);
    } else {
      env.emplace("JOURNAL_STREAM", std::nullopt);
    }
    std::ostringstream err;
    {
      cli::LogToStream log(err);
      LogEvent(LogLevel::Error, "a", "failed");
      LogEvent(LogLevel::Warning, "b", "late");
      LogEvent(LogLevel::Info, "c", "two\nlines");
      LogEvent(LogLevel::Debug, "d", "detail");
      LogEvent(LogLevel::Highlight, "e", "note");
    }
    std::vector<std::string> lines;
    std::istringstream in(err.str());
    for (std::string line; std::getline(in, line);) {
      // The priority, then the stamp "hhnnss " that the cases leave out.
      const std::size_t stamp = line.rfind('<', 0) == 0 ? 3 : 0;
      lines.push_back(line.substr(0, stamp) + line.substr(stamp + 7));
    }
    EXPECT_EQ(lines, c.lines) << c.journalStream.value_or("no JOURNAL_STREAM");
  }
}

}  // namespace
}  // namespace lanspotter::test
