#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "diag/event_log.h"
#include "support/log_line.h"
#include "tests/unit/core_fixture.h"

namespace lanspotter::test {
namespace {

std::tm At(int hour, int minute, int second) {
  std::tm t{};
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(LogLine, IsTimeLevelTagAndText) {
  struct Case {
    std::tm time;
    char level;
    std::string tag, text, expected;
  };
  const Case cases[] = {
      {At(9, 30, 15), 'i', "platform", "win64", "093015 [i] platform: win64"},
      {At(0, 0, 5), 'e', "ping", "", "000005 [e] ping: "},
      {At(23, 59, 59), '7', "x", "y", "235959 [7] x: y"},
      {At(12, 0, 0), 'i', "Dump", "1, a\r\n", "120000 [i] Dump: 1, a\r\n"},
  };
  for (const Case& c : cases) {
    const std::string line = FormatLogLine(c.time, c.level, c.tag, c.text);
    EXPECT_EQ(line, c.expected);
    const std::optional<ParsedLogLine> parsed = ParseLogLine(line);
    ASSERT_TRUE(parsed) << line;
    EXPECT_EQ(parsed->level, c.level);
  }
}

// The console shows the time with colons; what does not start with a stored time stays as it is.
TEST(LogLine, TheConsoleShowsTheTimeWithColons) {
  const struct {
    std::string line, shown;
  } cases[] = {
      {"174450 [i] RX: 10.0.0.1", "17:44:50 [i] RX: 10.0.0.1"},
      {"000005 [e] ping: ", "00:00:05 [e] ping: "},
      {"174450 ", "17:44:50 "},
      {"174450", "174450"},
      {"17445 [i] x: y", "17445 [i] x: y"},
      {"1744501 [i] x: y", "1744501 [i] x: y"},
      {"17a450 [i] x: y", "17a450 [i] x: y"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConsoleLineText(c.line), c.shown) << c.line;
  }
}

class EventLogStoreTest : public CoreTest {};

TEST_F(EventLogStoreTest, ObserverSeesEveryAppendInOrderAndEachDrop) {
  std::vector<std::string> seen;
  std::vector<bool> drops;
  std::vector<std::size_t> counts;
  EventLog().SetObserver([&](const std::string& line, std::size_t count, bool dropped) {
    seen.push_back(WithoutTime(line));
    drops.push_back(dropped);
    counts.push_back(count);
  });
  for (int i = 0; i < 1002; ++i) {
    LogEvent('i', "n", std::to_string(i));
  }
  EventLog().SetObserver({});
  ASSERT_EQ(seen.size(), 1002u);
  EXPECT_EQ(seen[0], "[i] n: 0");
  EXPECT_EQ(seen[1001], "[i] n: 1001");
  EXPECT_EQ(std::count(drops.begin(), drops.end(), true), 2);
  EXPECT_FALSE(drops[999]);
  EXPECT_TRUE(drops[1000]);
  EXPECT_EQ(counts[999], 1000u);
  EXPECT_EQ(counts[1001], 1000u);
}

// A full store drops its oldest entries one by one: an error stays among the newest thousand.
TEST_F(EventLogStoreTest, KeepsTheNewestThousandEntries) {
  const EventLogStore::Extent start = EventLog().CurrentExtent();
  LogEvent('e', "ping", "the error");
  const struct {
    int more;
    std::size_t count;
    std::uint64_t first;
    std::string oldest;
  } steps[] = {{998, 999, 0, "[e] ping: the error"},
               {1, 1000, 0, "[e] ping: the error"},
               {1, 1000, 1, "[i] n: 0"},
               {1500, 1000, 1501, "[i] n: 1500"}};
  int written = 0;
  for (const auto& step : steps) {
    for (int i = 0; i < step.more; ++i) {
      LogEvent('i', "n", std::to_string(written++));
    }
    const EventLogStore::Extent extent = EventLog().CurrentExtent();
    EXPECT_EQ(extent.count, step.count);
    EXPECT_EQ(extent.first, step.first);
    EXPECT_EQ(extent.clears, start.clears) << "never emptied";
    EXPECT_EQ(WithoutTime(EventLog().At(0)), step.oldest);
    EXPECT_EQ(WithoutTime(EventLog().Numbered(step.first)), step.oldest);
  }
  EXPECT_EQ(WithoutTime(EventLog().At(999)), "[i] n: " + std::to_string(written - 1));
  EXPECT_EQ(EventLog().Numbered(0), "") << "dropped";
  EventLog().Reset();
  EXPECT_EQ(EventLog().CurrentExtent().count, 0u);
  EXPECT_EQ(EventLog().CurrentExtent().first, 0u);
  EXPECT_EQ(EventLog().CurrentExtent().clears, start.clears + 1) << "a reset empties it";
}

TEST_F(EventLogStoreTest, AppendsFromTwoThreadsAllArrive) {
  std::thread other([] {
    for (int i = 0; i < 400; ++i) {
      LogEvent('i', "listener", std::to_string(i));
    }
  });
  for (int i = 0; i < 400; ++i) {
    LogEvent('i', "gui", std::to_string(i));
  }
  other.join();
  const auto lines = LogTail();
  ASSERT_EQ(lines.size(), 800u);
  // Each thread's entries keep their own order.
  int nextListener = 0;
  for (const std::string& line : lines) {
    if (line.rfind("[i] listener: ", 0) == 0) {
      EXPECT_EQ(line, "[i] listener: " + std::to_string(nextListener++));
    }
  }
  EXPECT_EQ(nextListener, 400);
}

// A thread that has read the time but not yet stored its line must not be overtaken: the GUI
// thread reads 12:00:00, the listener then logs at 12:00:01, and the line of 12:00:00 has to
// come first. The GUI thread's clock reading is held until the listener's line is stored, or
// for half a second when the listener has to wait for the lock, as it must.
TEST(EventLogOrder, ALineStampedEarlierIsNeverStoredAfterALaterOne) {
  EventLogStore store;
  std::atomic<int> readings{0};
  std::atomic<bool> firstReadingTaken{false};
  std::atomic<bool> listenerStored{false};
  store.SetClock([&] {
    const int second = readings++;
    if (second == 0) {
      firstReadingTaken = true;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (!listenerStored && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return At(12, 0, second);
  });
  store.SetObserver([&](const std::string& line, std::size_t, bool) {
    if (line.find("listener") != std::string::npos) {
      listenerStored = true;
    }
  });
  std::thread gui([&] { store.Append('i', "gui", "first reading"); });
  while (!firstReadingTaken) {
    std::this_thread::yield();
  }
  store.Append('i', "listener", "second reading");
  gui.join();
  EXPECT_EQ(store.Lines(), (std::vector<std::string>{"120000 [i] gui: first reading",
                                                     "120001 [i] listener: second reading"}));
}

}  // namespace
}  // namespace lanspotter::test
