// Bad files and slow or broken peers: each is survived with its log entry, and nothing the user
// stored is lost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "config/interfaces_file.h"
#include "config/settings_file.h"
#include "diag/build_settings.h"
#include "http/loopback_server.h"
#include "support/files.h"
#include "support/netns.h"
#include "support/scoped_env.h"
#include "unit/core_fixture.h"
#include "update/update_check.h"

namespace lanspotter::test {
namespace {

namespace fs = std::filesystem;

const WindowPlacement kCurrent{100, 100, 850, 567, 0};
const DesktopRect kDesktop{0, 0, 1920, 1080};

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

class FaultTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    dirs_ = ConfigDirs{(dir_ / "base").string() + "/", (dir_ / "base" / "LanSpotter").string()};
  }

  TempDir dir_{"faults"};
  ConfigDirs dirs_;
};

TEST_F(FaultTest, ASettingsDirectoryThatCannotBeMadeWritesNothingQuietly) {
  // A plain file where the base directory should be.
  WriteAll(dir_ / "base", "not a directory");
  EXPECT_FALSE(WriteSettings(dirs_, Settings{}, kCurrent, true));
  EXPECT_EQ(ReadAll(dir_ / "base"), "not a directory");
  EXPECT_TRUE(LogTail().empty());
}

TEST_F(FaultTest, UnreadableSettingsGiveTheDefaultsAndAreReplacedByAGoodFile) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"random bytes", RandomBytes(64 * 1024, 7)},
      {"nul bytes and brackets", std::string("[gui\0]\npos=\0\n[[[\n=1\n", 20)},
      {"huge", std::string(8 * 1024 * 1024, 'x') + "\n[gui]\npos=0\n"},
      {"cut mid-line", "[gui]\npos=0\nleft=-5\nto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(dirs_.ConfigDir);
    const std::string path = SettingsFilePath(dirs_);
    WriteAll(path, c.content);
    const StoredSettings read = ReadSettings(path, kCurrent, kDesktop);
    EXPECT_FALSE(read.settings.showUptime);
    EXPECT_TRUE(read.settings.autoWidth);
    EXPECT_EQ(read.placement.Width, kCurrent.Width);
    EXPECT_EQ(read.placement.Height, kCurrent.Height);

    ASSERT_TRUE(WriteSettings(dirs_, read.settings, {30, 40, 700, 500, 2}, true));
    EXPECT_TRUE(ReadSettings(path, kCurrent, kDesktop).settings.autoWidth);
    fs::remove_all(dirs_.ConfigDir);
  }
}

TEST_F(FaultTest, AWriteCutShortLeavesTheStoredSettingsWhole) {
  fs::create_directories(dirs_.ConfigDir);
  const std::string path = SettingsFilePath(dirs_);
  const std::string stored = "[gui]\npos=1\nleft=1\ntop=2\nheight=300\nwidth=400\n";
  WriteAll(path, stored);
  // What a crash in the middle of the last write left behind.
  WriteAll(path + ".tmp", "[gui]\npos=0\nle");
  EXPECT_EQ(ReadSettings(path, kCurrent, kDesktop).placement, (WindowPlacement{1, 2, 400, 300, 0}));

  ASSERT_TRUE(WriteSettings(dirs_, Settings{}, {5, 6, 700, 500, 0}, true));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
  EXPECT_EQ(ReadSettings(path, kCurrent, kDesktop).placement, (WindowPlacement{5, 6, 700, 500, 0}));
}

TEST_F(FaultTest, GarbageInTheInterfacesFileAddsOnlyWhatTheRulesAllow) {
  const fs::path path = dir_ / "interfaces";
  const std::string longKey(20000, '9');
  WriteAll(path, std::string("\0\0=\xff\xfe\n", 6) + "====\r\n" + longKey + "=10.9.9.255\n=\n" +
                     "127.0.0.1\n10.0.0.7=10.0.0.255\n");
  BroadcastTargetList list;
  ReadInterfacesFile(path.string(), list);
  // "====" takes the empty key; the lines after it without a key are refused.
  EXPECT_EQ(list.Entries(),
            (std::vector<std::string>{std::string("\0\0=\xff\xfe", 5),
                                      "====", longKey + "=10.9.9.255", "10.0.0.7=10.0.0.255"}));
  // Every line is logged, also the ones refused, and then those without an address once.
  EXPECT_EQ(LogTail().size(), 7u);
  EXPECT_EQ(LogTail().back(),
            "[w] ReadInterfacesFile: 3 lines name no IPv4 address after \"=\" (first: line 1); "
            "no PING can go there");
}

// The update service answers, but only after a while: the check waits for it.
TEST_F(FaultTest, ASlowUpdateServiceIsWaitedFor) {
  if (!IsIsolatedNetwork()) {
    GTEST_SKIP() << "runs only inside a private network namespace";
  }
  const std::string body =
      std::string("{\"") + std::string(PlatformName) +
      "\": {\"version\": \"9.9\", \"download\": " + "\"http://127.0.0.2/get\"}}";
  LoopbackServer server("127.0.0.2", [&](httplib::Server& s, const LoopbackServer& self) {
    s.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 15 && !self.Stopping(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      res.set_content(body, "application/json");
    });
  });
  ASSERT_GT(server.Port(), 0);
  const ScopedEnv url("LANSPOTTER_UPDATE_URL", server.Url("/slow"));
  const UpdateCheckResult result = RunUpdateCheck(LANSPOTTER_PROJECT_VERSION, 0);
  EXPECT_TRUE(result.Ran);
  EXPECT_TRUE(result.BadgeVisible);
  EXPECT_EQ(result.DownloadURL, "http://127.0.0.2/get");
  EXPECT_EQ(LogTail().back(), "[w] Update: A new version of this tool is avaliable: 9.9");
}

}  // namespace
}  // namespace lanspotter::test
