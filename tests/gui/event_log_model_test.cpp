// The console's list model over the event log: entries written on other threads reach it in
// batches, all of them, in the order they were written.
#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui/event_log_model.h"
#include "gui_fixture.h"
#include "support/log_line.h"

namespace lanspotter::test {
namespace {

using ConsoleModel = GuiTest;

// The model's rows as the store's lines would read, and the store itself.
// The store's lines as the console shows them.
std::vector<std::string> Shown(const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    shown.push_back(ConsoleLineText(line));
  }
  return shown;
}

std::vector<std::string> Rows(const EventLogModel& model) {
  std::vector<std::string> rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    rows.push_back(model.index(row, 0).data().toString().toStdString());
  }
  return rows;
}

// The number an "RX" entry written by Write carries.
int Number(const std::string& line) {
  return std::stoi(line.substr(line.rfind(' ') + 1));
}

void Write(int from, int to) {
  for (int i = from; i < to; ++i) {
    LogEvent('i', "RX", "10.0.0.1 " + std::to_string(i));
  }
}

TEST_F(ConsoleModel, LinesWrittenMeanwhileOnAnotherThreadComeInOneInsertion) {
  EventLogModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  std::thread listener(Write, 0, 500);
  listener.join();

  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 500; }, 5000))
      << "waited for model.rowCount() == 500";
  // Nothing further is due: more event processing announces nothing more.
  QTest::qWait(50);
  EXPECT_EQ(inserted.count(), 1) << "one batch, not one call per line";
  EXPECT_EQ(Rows(model), Shown(EventLog().Lines()));
}

TEST_F(ConsoleModel, LinesFromAnotherThreadAllArriveInOrderWhileTheConsoleTakesThemUp) {
  EventLogModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Each insertion must continue exactly where the one before ended. 1000 entries fit the
  // store, so the rows read here are the store's for good.
  int next = 0;
  int insertions = 0;
  bool inOrder = true;
  QObject::connect(
      &model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        ++insertions;
        for (int row = first; row <= last; ++row) {
          inOrder = inOrder && Number(model.index(row, 0).data().toString().toStdString()) == next;
          ++next;
        }
      });
  std::atomic<bool> done{false};
  std::thread listener([&done] {
    for (int i = 0; i < 1000; i += 10) {
      Write(i, i + 10);
      std::this_thread::yield();
    }
    done = true;
  });
  // The GUI thread takes entries up while they are written.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done && model.rowCount() == 1000; }, 10000))
      << "waited for done && model.rowCount() == 1000";
  listener.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(next, 1000);
  EXPECT_GE(insertions, 1);
  EXPECT_EQ(Rows(model), Shown(EventLog().Lines()));
}

// Lines that trickle in (a reply now and then, each an "RX" entry) wake the window at most once
// a gap, not once per line, and still all arrive.
TEST_F(ConsoleModel, ATrickleOfLinesIsTakenUpAtMostOnceAGap) {
  EventLogModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QElapsedTimer clock;
  clock.start();
  std::atomic<bool> done{false};
  std::thread listener([&done] {
    for (int i = 0; i < 150; ++i) {
      Write(i, i + 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done && model.rowCount() == 150; }, 10000))
      << "waited for all 150 lines";
  listener.join();
  const qint64 elapsed = clock.elapsed();
  EXPECT_LE(inserted.count(), elapsed / EventLogModel::kPickUpGapMs + 2)
      << inserted.count() << " insertions in " << elapsed << " ms";
  EXPECT_EQ(Rows(model), Shown(EventLog().Lines()));
}

// A full store drops its oldest rows: the console keeps the newest thousand, the first error
// among them, and keeps the rows it still shows.
TEST_F(ConsoleModel, TheOldestRowsGoTheNewestThousandStay) {
  LogEvent('e', "ping", "the error");
  EventLogModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(model.rowCount(), 1);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

  const struct {
    int first;
    int count;
    int rows;
    std::string oldest;
    int resets;
  } steps[] = {{0, 900, 901, "[e] ping: the error", 0},
               {900, 200, 1000, "[i] RX: 10.0.0.1 100", 0},
               {1100, 1500, 1000, "[i] RX: 10.0.0.1 1600", 1}};
  for (const auto& step : steps) {
    std::thread listener(Write, step.first, step.first + step.count);
    listener.join();
    // Waits for the pick-up itself: the row count may already be right before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(model) == Shown(EventLog().Lines()); }, 5000))
        << "waited for the rows to be the store's lines";
    const std::vector<std::string> rows = Rows(model);
    EXPECT_EQ(model.rowCount(), step.rows);
    EXPECT_EQ(rows.front().substr(rows.front().find(" ") + 1), step.oldest);
    EXPECT_EQ(Number(rows.back()), step.first + step.count - 1);
    EXPECT_EQ(reset.count(), step.resets) << "only when every shown row went";
  }
  EXPECT_EQ(removed.count(), 1);

  // Emptied without notice, as a fresh start does: the next entry shows alone.
  EventLog().Reset();
  LogEvent('w', "ping", "after the reset");
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 1; }, 5000))
      << "waited for model.rowCount() == 1";
  EXPECT_EQ(Rows(model), Shown(EventLog().Lines()));
}

}  // namespace
}  // namespace lanspotter::test
