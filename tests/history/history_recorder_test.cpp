#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fleet/history_recorder.h"
#include "support/devices.h"
#include "support/eventually.h"
#include "support/files.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kT0 = 1'780'000'000;

std::vector<std::string> Kinds(const std::filesystem::path& path) {
  std::string error;
  auto store = HistoryStore::OpenForReading(path.string(), error);
  std::vector<std::string> kinds;
  if (store == nullptr) {
    return kinds;
  }
  for (const FleetEvent& e : store->Events({}, error).value_or(std::vector<FleetEvent>{})) {
    kinds.push_back(std::string(EventName(e.kind)) + " " + e.ip);
  }
  return kinds;
}

class HistoryRecorderTest : public testing::Test {
 protected:
  std::unique_ptr<HistoryRecorder> Start() {
    std::string error;
    auto store = HistoryStore::OpenForWriting(file_.string(), kDefaultKeepDays, error);
    EXPECT_NE(store, nullptr) << error;
    return std::make_unique<HistoryRecorder>(registry_, std::move(store), kDefaultDownAfterSeconds,
                                             [this] { return now_.load(); });
  }

  std::atomic<std::int64_t> now_{kT0};
  DeviceRegistry registry_{[this] { return now_.load(); }, [this] { return now_.load(); }};
  TempDir dir_{"history-recorder"};
  std::filesystem::path file_ = dir_ / "history.db";
};

TEST_F(HistoryRecorderTest, WritesWithinASecondAndWhatIsLeftAtTheEnd) {
  auto recorder = Start();
  registry_.MergeReceiver(Device("10.0.0.1", "RX", "a"));
  EXPECT_TRUE(Eventually([&] { return Kinds(file_).size() == 1; }));
  EXPECT_EQ(Kinds(file_), std::vector<std::string>{"appeared 10.0.0.1"});
  now_ += 5;
  registry_.MergeReceiver(Device("10.0.0.1", "RX", "b"));
  recorder.reset();
  EXPECT_EQ(Kinds(file_), (std::vector<std::string>{"appeared 10.0.0.1", "changed 10.0.0.1"}));
}

TEST_F(HistoryRecorderTest, AFileLockedLaterStopsTheHistoryWithOneError) {
  auto recorder = Start();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  registry_.MergeReceiver(Device("10.0.0.1", "RX", "a"));
  std::string error;
  EXPECT_TRUE(Eventually([&] { return !(error = recorder->TakeError()).empty(); }));
  EXPECT_EQ(error, "database is locked");
  EXPECT_EQ(recorder->TakeError(), "");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Nothing more is written once it stopped, and discovery's registry goes on.
  registry_.MergeReceiver(Device("10.0.0.2", "RX", "b"));
  recorder.reset();
  EXPECT_TRUE(Kinds(file_).empty());
  EXPECT_EQ(registry_.Count(), 2u);
}

}  // namespace
}  // namespace lanspotter::test
