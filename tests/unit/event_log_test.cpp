#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "diag/event_log.h"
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
    EXPECT_EQ(line[8], c.level);
  }
}

class EventLogStoreTest : public CoreTest {};

TEST_F(EventLogStoreTest, ClearsEverythingAtOnceWhenPastAThousand) {
  for (int i = 0; i < 1000; ++i) {
    LogEvent('i', "t", std::to_string(i));
  }
  EXPECT_EQ(EventLog().Count(), 1000u);
  LogEvent('i', "t", "1000");
  EXPECT_EQ(EventLog().Count(), 1001u);
  EXPECT_EQ(LogTail().front(), "[i] t: 0");
  LogEvent('w', "t", "fresh");
  ASSERT_EQ(EventLog().Count(), 1u);
  EXPECT_EQ(LogTail().front(), "[w] t: fresh");
}

TEST_F(EventLogStoreTest, ObserverSeesEveryAppendInOrderWithTheClear) {
  std::vector<std::string> seen;
  std::vector<bool> clears;
  std::vector<std::size_t> counts;
  EventLog().SetObserver([&](const std::string& line, std::size_t count, bool cleared) {
    seen.push_back(line.substr(7));
    clears.push_back(cleared);
    counts.push_back(count);
  });
  for (int i = 0; i < 1002; ++i) {
    LogEvent('i', "n", std::to_string(i));
  }
  EventLog().SetObserver({});
  ASSERT_EQ(seen.size(), 1002u);
  EXPECT_EQ(seen[0], "[i] n: 0");
  EXPECT_EQ(seen[1001], "[i] n: 1001");
  EXPECT_EQ(std::count(clears.begin(), clears.end(), true), 1);
  EXPECT_TRUE(clears[1001]);
  EXPECT_EQ(counts[1000], 1001u);
  EXPECT_EQ(counts[1001], 1u);
}

TEST_F(EventLogStoreTest, ExtentCountsEntriesAndEveryEmptying) {
  const EventLogStore::Extent start = EventLog().CurrentExtent();
  EXPECT_EQ(start.count, 0u);
  for (int i = 0; i < 1001; ++i) {
    LogEvent('i', "n", std::to_string(i));
  }
  EXPECT_EQ(EventLog().CurrentExtent().count, 1001u);
  EXPECT_EQ(EventLog().CurrentExtent().clears, start.clears);
  LogEvent('i', "n", "past the limit");
  EXPECT_EQ(EventLog().CurrentExtent().count, 1u);
  EXPECT_EQ(EventLog().CurrentExtent().clears, start.clears + 1);
  EventLog().Reset();
  EXPECT_EQ(EventLog().CurrentExtent().count, 0u);
  EXPECT_EQ(EventLog().CurrentExtent().clears, start.clears + 2) << "a reset empties it too";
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
