#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "config/config_dir.h"
#include "fleet/device_history.h"
#include "fleet/history_keeper.h"
#include "support/devices.h"
#include "support/eventually.h"
#include "support/files.h"

namespace lanspotter::test {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kT0 = 1'780'000'000;

std::vector<std::string> Kinds(const std::filesystem::path& path, const std::string& key,
                               std::int64_t now) {
  std::vector<std::string> kinds;
  for (const FleetEvent& e : ReadDeviceHistory(path.string(), key, now).events) {
    kinds.insert(kinds.begin(), std::string(EventName(e.kind)));
  }
  return kinds;
}

unsigned Mode(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(HistoryPlace, TheStateFolderFollowsXdgStateHome) {
  EXPECT_EQ(ComputeStateDir("/srv/state", "/home/ann"), "/srv/state/LanSpotter");
  EXPECT_EQ(ComputeStateDir("/srv/state/", "/home/ann"), "/srv/state/LanSpotter");
  // Unset, empty or relative: the default under the home folder.
  EXPECT_EQ(ComputeStateDir(nullptr, "/home/ann"), "/home/ann/.local/state/LanSpotter");
  EXPECT_EQ(ComputeStateDir("", "/home/ann"), "/home/ann/.local/state/LanSpotter");
  EXPECT_EQ(ComputeStateDir("state", "/home/ann"), "/home/ann/.local/state/LanSpotter");
}

class HistoryKeeperTest : public testing::Test {
 protected:
  std::atomic<std::int64_t> now_{kT0};
  DeviceRegistry registry_{[this] { return now_.load(); }, [this] { return now_.load(); }};
  TempDir dir_{"history-keeper"};
};

// The window drops a silent device from its registry; the history still tells its answer as
// "back", in a file whose missing folders were made open to the user only.
TEST_F(HistoryKeeperTest, ADeviceTheWindowDroppedIsBackWhenItAnswers) {
  const std::filesystem::path file = dir_ / "state" / "LanSpotter" / "history.db";
  HistoryKeeper keeper(registry_, file.string(), [this] { return now_.load(); });
  keeper.Keep(true);
  registry_.StartPingRound();
  registry_.MergeReceiver(Device("10.0.0.1", "RX", "a", "1.0", "00:1a:2b:3c:4d:5e"));
  const std::string key = "00:1a:2b:3c:4d:5e";
  ASSERT_TRUE(Eventually([&] { return Kinds(file, key, now_).size() == 1; }));
  EXPECT_EQ(Mode(dir_ / "state"), 0700u);
  EXPECT_EQ(Mode(dir_ / "state" / "LanSpotter"), 0700u);

  now_ += 30;
  registry_.ExpireReceivers(kSilenceLimit, SilentDevices::Drop);
  ASSERT_EQ(registry_.Count(), 0u);
  ASSERT_TRUE(Eventually([&] { return Kinds(file, key, now_).size() == 2; }));
  now_ += 100;
  registry_.MergeReceiver(Device("10.0.0.1", "RX", "a", "1.0", "00:1a:2b:3c:4d:5e"));
  keeper.Keep(false);
  EXPECT_FALSE(keeper.Keeping());
  EXPECT_EQ(keeper.TakeError(), "");
  EXPECT_EQ(Kinds(file, key, now_), (std::vector<std::string>{"appeared", "silent", "back"}));
  const DeviceHistory history = ReadDeviceHistory(file.string(), key, now_);
  EXPECT_EQ(history.events.front().silentFor, 130);
  EXPECT_EQ(history.strip.size(), static_cast<std::size_t>(kStripHours));
}

// A file the window cannot use is one line, once; the registry goes on, and switching the
// option on again tries anew.
TEST_F(HistoryKeeperTest, AFileItCannotUseIsOneLineAndDiscoveryGoesOn) {
  WriteAll(dir_ / "plain", "a file, not a folder");
  WriteAll(dir_ / "corrupt.db", std::string(4096, 'x'));
  const struct {
    const char* name;
    std::filesystem::path file;
    const char* why;
  } cases[] = {
      {"corrupt", dir_ / "corrupt.db", "file is not a database"},
      {"folder is a file", dir_ / "plain" / "history.db", "not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryKeeper keeper(registry_, c.file.string());
    keeper.Keep(true);
    std::string line;
    ASSERT_TRUE(Eventually([&] { return !(line = keeper.TakeError()).empty(); }));
    EXPECT_EQ(line.rfind("history " + c.file.string() + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(c.why), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("; discovery goes on without history")) << line;
    EXPECT_FALSE(keeper.Keeping());
    EXPECT_EQ(keeper.TakeError(), "");
    registry_.MergeReceiver(Device("10.0.0.2"));
    EXPECT_EQ(registry_.Count(), 1u);
    keeper.Keep(true);
    EXPECT_TRUE(keeper.Keeping());
    EXPECT_TRUE(Eventually([&] { return !keeper.TakeError().empty(); }));
  }
}

// What the window's dialog reads: newest first, and a file that is not there is said so.
TEST_F(HistoryKeeperTest, TheDialogsReadingIsNewestFirstOrWhyNot) {
  const DeviceHistory missing = ReadDeviceHistory((dir_ / "none.db").string(), "10.0.0.1", kT0);
  EXPECT_EQ(missing.error, "no such file");
  EXPECT_TRUE(missing.events.empty());
  EXPECT_TRUE(missing.strip.empty());

  DeviceRecord withMac = Device("10.0.0.1", "RX", "a", "1.0", "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(HistoryKey(withMac), "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(HistoryKey(Device("10.0.0.2", "RX", "b", "1.0", "00:00:00:00:00:00")), "10.0.0.2");
}

TEST(DeviceHistory, TheStripsHoursAndItsWords) {
  constexpr std::int64_t kHour = 1'779'998'400;  // a whole UTC hour
  constexpr std::int64_t kNow = kHour + 2834;
  EXPECT_EQ(StripHourStart(kNow, kStripHours - 1), kHour);
  EXPECT_EQ(StripHourStart(kNow, 0), kHour - 167 * 3600);
  EXPECT_EQ(StripHourStart(kHour, kStripHours - 1), kHour);
  EXPECT_EQ(StripHourStart(kNow, 5, 6), kHour);

  using P = HourPresence;
  EXPECT_EQ(StripSummary({P::Unknown, P::Silent, P::Answering, P::Answering, P::Partly, P::Silent,
                          P::Answering}),
            "answering 3 h, silent 2 h, partly 1 h, unknown 1 h");
  EXPECT_EQ(StripSummary({P::Unknown, P::Unknown}), "unknown 2 h");
  EXPECT_EQ(StripSummary({}), "");
}

}  // namespace
}  // namespace lanspotter::test
